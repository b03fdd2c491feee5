// Filter texts of the tables: comparisons joined by "and", "or", "not" and brackets.
//
//   OrderNr='1234' and (Nr>=2 or Nr=1)      Material = 'ST*'      ((prod=0) or (prod<>1))
//   [Nick name]='ab'     Prod is null     Color like 'R%'     Name="double quoted"
//
// Field names compare without case (a name with blanks goes in brackets); literals are single
// or double quoted texts (a doubled quote inside stands for one) or bare numbers; the
// operators are = <> != < > <= >= and "like" (as "=", with "%" read as "*"). A literal is taken
// in the type of the field it is compared with. A quoted literal ending in "*" compared by
// "=" or "<>" matches every text that starts with the rest (partial compare), unless the
// filter forbids it. An empty value (null) equals '' and sorts before any other value, so
// "prod<>1" holds for an empty Prod and "prod=0" does not.
#pragma once

#include "tables/fielddef.h"

#include <QString>
#include <functional>
#include <memory>

struct TFilterNode;

class TFilterExpr
{
public:
    struct Options
    {
        bool CaseInsensitive = false;
        bool NoPartialCompare = false;
    };

    TFilterExpr();
    ~TFilterExpr();
    TFilterExpr(TFilterExpr &&) noexcept;
    TFilterExpr &operator=(TFilterExpr &&) noexcept;

    // Parses a filter over the given fields. An empty text gives a filter that every record
    // passes. False with an error text ("Filter: … at 12") on a syntax error or an unknown field.
    bool Compile(const QString &text, const TFieldDefs &fields, Options options, QString *error);
    bool IsEmpty() const { return !root_; }

    // Whether a record passes; `value(i)` gives the record's value of field i.
    bool Matches(const std::function<QVariant(int)> &value) const;

private:
    std::unique_ptr<TFilterNode> root_;
};
