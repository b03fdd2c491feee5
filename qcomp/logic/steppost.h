// The "Post" command: posts the message of a post-message registry entry (TPostMsgs) to the
// entry's window with the step's W and L, and the step's text when the entry takes one. The
// line keeps only the key, so a key that no window registered loads, stays and posts nothing.
#pragma once

#include "logic/stepbasic.h"

#include <mutex>

class TStepPost : public TStepDouble
{
public:
    std::unique_ptr<TStepBasic> Create() const override;

    qint32 MsgKey = 0;
    quint16 WParam = 0;
    qint32 LParam = 0;

    QString Text() const;
    void SetText(const QString &text);

    QString CommandName() const override { return QStringLiteral("Post"); }
    QString Explanation() const override { return QStringLiteral("Message to post"); }
    // "key name;W;L" and, when the entry takes a text, ";text".
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    // The value of the number base is not used.
    void Enter(TStepContext &) override {}
    int Execute(TStepContext &context) override;
    // "Select message to post": the entries, W, L and the text (prompt kind "post").
    bool Ask() override;

private:
    mutable std::mutex textLock_; // the program's thread writes "Value = ..." while the editor reads
    QString text_;
    QString readName_;          // the name on the line, kept for a key not registered
    bool readWithText_ = false; // the line had a text field
    QString raw_;               // a line whose numbers do not fit, kept as written
};
