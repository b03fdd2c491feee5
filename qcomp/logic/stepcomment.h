// Comments and labels of a program file: "-" (pure comment), "--" (comment for one program),
// "---" (block comment for many programs, with its tree level) and "Label" (a place to jump
// to; its id is its name).
#pragma once

#include "logic/stepbasic.h"

class TStepComment : public TStepBasic
{
public:
    std::unique_ptr<TStepBasic> Create() const override;

    QString Text;

    bool Ask() override;
    QString CommandName() const override;
    QString Explanation() const override;
    QString GetParamText() const override { return Text; }
    void SetParamText(const QString &text) override { Text = text; }
    int FontStyle() const override { return fsItalic; }

protected:
    // The name dialog on Text with this caption (and, for a block comment, its level).
    bool AskText(const QString &caption, int *level = nullptr);
};

class TStepProgComment : public TStepComment
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    bool Ask() override;
    QString CommandName() const override;
    QString Explanation() const override;
    int Level() const override { return 1; }
};

class TStepBlockComment : public TStepComment
{
public:
    std::unique_ptr<TStepBasic> Create() const override;

    // A tree level; texts hold no level beyond +-kMaxBlockLevel (the editor's tree and the
    // indent are computed from it).
    static constexpr int kMaxBlockLevel = 100;
    int BlockLevel = 2;

    bool Ask() override;
    QString CommandName() const override;
    QString Explanation() const override;
    // Text, and "   |   " + BlockLevel unless the level is 2 (the level is also written
    // when the text itself holds "|", so that the text reads back whole).
    QString GetParamText() const override;
    // The level after the last "|" when it is a whole number within +-kMaxBlockLevel;
    // otherwise all is text, level 2.
    void SetParamText(const QString &text) override;
    int Level() const override { return BlockLevel; }
    int BackColor() const override;
};

class TStepLabel : public TStepBasic
{
public:
    std::unique_ptr<TStepBasic> Create() const override;

    bool Ask() override;
    QString CommandName() const override;
    QString Explanation() const override;
    // The parameter text is the label's name, its id.
    QString GetParamText() const override { return Id; }
    void SetParamText(const QString &text) override { Id = text; }
    int BackColor() const override;
    int FontStyle() const override { return fsBold; }
};
