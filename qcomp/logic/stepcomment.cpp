/*
 * Implements the comment steps and the label step. Each kind creates a fresh step of its own kind,
 * gives its command name and explanation, and asks for its text through the editor's "name"
 * prompt. The three comment kinds share TStepComment's Text and AskText. The block comment also
 * asks for a level in the same dialog, clamps it to ±kMaxBlockLevel and stores it in the parameter
 * text after a "|" unless it is 2. The label uses the same dialog on its Id, with a narrower edit
 * and no level.
 */
#include "logic/stepcomment.h"

#include <QVariantMap>
#include <algorithm>
#include <cstdlib>

#include "toolkit/prompt.h"

namespace {

// The small name dialog of the editor (prompt kind "name"): a caption, an edit of the given
// width holding the text and, for block comments, a numeric field "Level".
bool AskName(const QString &caption, QString &text, int width, int *level)
{
    TPromptRequest r;
    r.kind = QStringLiteral("name");
    r.title = caption;
    // The request carries the current text so the dialog opens on it; comments pass width 200 and
    // labels 80.
    r.values = {{QStringLiteral("text"), text}, {QStringLiteral("width"), width}};
    // The dialog gets a "level" value only when a level pointer is given, so plain comments and
    // labels show no level field.
    if (level)
        r.values.insert(QStringLiteral("level"), *level);
    r.buttons = {mrOk, mrCancel};
    const TPromptAnswer a = Prompts().Ask(r);
    // On any result other than OK, the text and the level stay as they were.
    if (a.result != mrOk)
        return false;
    const QVariantMap m = a.value.toMap();
    // A key missing from the answer falls back to the current value, so a partial answer changes
    // only what it holds.
    text = m.value(QStringLiteral("text"), text).toString();
    if (level)
        *level = m.value(QStringLiteral("level"), *level).toInt();
    return true;
}

} // namespace

std::unique_ptr<TStepBasic> TStepComment::Create() const { return std::make_unique<TStepComment>(); }

bool TStepComment::AskText(const QString &caption, int *level) { return AskName(caption, Text, 200, level); }

bool TStepComment::Ask() { return AskText(QStringLiteral("Give the comment")); }

QString TStepComment::CommandName() const { return QStringLiteral("-"); }

QString TStepComment::Explanation() const { return QStringLiteral("Pure comment"); }

std::unique_ptr<TStepBasic> TStepProgComment::Create() const { return std::make_unique<TStepProgComment>(); }

bool TStepProgComment::Ask() { return AskText(QStringLiteral("Give the program comment")); }

QString TStepProgComment::CommandName() const { return QStringLiteral("--"); }

QString TStepProgComment::Explanation() const { return QStringLiteral("Comment for one program"); }

std::unique_ptr<TStepBasic> TStepBlockComment::Create() const { return std::make_unique<TStepBlockComment>(); }

bool TStepBlockComment::Ask()
{
    // The dialog works on a copy, so a cancelled dialog leaves BlockLevel untouched.
    int level = BlockLevel;
    if (!AskText(QStringLiteral("Give the block comment"), &level))
        return false;
    // Clamping keeps the level inside the range SetParamText accepts, so the written text reads
    // back with the same level. For example, 250 becomes 100 and -300 becomes -100.
    BlockLevel = std::clamp(level, -kMaxBlockLevel, kMaxBlockLevel);
    return true;
}

QString TStepBlockComment::CommandName() const { return QStringLiteral("---"); }

QString TStepBlockComment::Explanation() const { return QStringLiteral("Comment for many programs"); }

QString TStepBlockComment::GetParamText() const
{
    // Level 2 is what SetParamText assumes when it finds no level, so it can be left out. A text
    // holding "|" gets the level anyway: "a|5" at level 2 is written "a|5   |   2" and reads back
    // as text "a|5", level 2.
    if (BlockLevel == 2 && !Text.contains(QLatin1Char('|')))
        return Text;
    return Text + QStringLiteral("   |   ") + QString::number(BlockLevel);
}

void TStepBlockComment::SetParamText(const QString &text)
{
    // The level follows the last "|": a text of its own may hold "|" too, and reading it as
    // a level would cut the text short.
    const int bar = text.lastIndexOf(QLatin1Char('|'));
    bool ok = false;
    // For "Setup   |   -3" the part after the last bar trims to "-3", giving level -3. With no
    // bar, ok stays false.
    const int level = bar >= 0 ? text.mid(bar + 1).trimmed().toInt(&ok) : 0;
    if (ok && std::abs(level) <= kMaxBlockLevel) {
        Text = text.left(bar).trimmed();
        BlockLevel = level;
    } else {
        // The whole text is kept untrimmed at level 2. For example, "a|b" (no number after the
        // bar) and "x | 500" (beyond 100) both stay whole.
        Text = text;
        BlockLevel = 2;
    }
}

int TStepBlockComment::BackColor() const { return 0xFFFF80; } // light cyan, as 0x00BBGGRR

std::unique_ptr<TStepBasic> TStepLabel::Create() const { return std::make_unique<TStepLabel>(); }

// The label's name is its Id, edited at width 80 with no level field.
bool TStepLabel::Ask() { return AskName(QStringLiteral("Give name for the label"), Id, 80, nullptr); }

QString TStepLabel::CommandName() const { return QStringLiteral("Label"); }

QString TStepLabel::Explanation() const { return QStringLiteral("Place where to jump"); }

int TStepLabel::BackColor() const { return 0xDFDFDF; } // light grey
