/*
 * Holds the lines of a logic program and loads them from and saves them to a text file with a
 * parameter ini beside it. Each TOneProgStep owns one step object, and TAllSteps keeps the lines
 * in order. The list always ends with an empty line of command -1: inserts go before it, and
 * neither delete nor a command change touches it. Each edit first pauses all programs and waits up
 * to two seconds for them to park, refusing the edit if they do not. After an edit the lines are
 * renumbered and the list marked changed. Program events find a header step by its id and can add
 * a missing program.
 */
#include "logic/allsteps.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>

#include "dialogs/numtext.h"
#include "errors/commerror.h"
#include "logic/availablesteps.h"
#include "logic/stepcomment.h"
#include "logic/stepprogram.h"
#include "platform/filenames.h"
#include "platform/textfile.h"
#include "settings/inifile.h"
#include "toolkit/prompt.h"

namespace {

const QString kParamSection = QStringLiteral("ProgramParams");

// How long an edit waits for the programs to reach a pause.
constexpr int kParkTimeoutMs = 2000;

// ok stays false for lines that are skipped: no colon, a comment before the colon, or "=" before
// the colon.
struct TParsedLine
{
    bool ok = false;
    QString command;
    QString id;
    QString params;
    QString comment;
};

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool IsIdBreak(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char(';'); }

// An id before "=": not empty, not starting with a digit, and one word.
bool AcceptId(const QString &id)
{
    // A tab inside the id also rejects it; a rejected id leaves the whole text after the colon as
    // parameters.
    if (id.isEmpty() || IsAsciiDigit(id[0]) || IsIdBreak(id[0]))
        return false;
    for (QChar c : id)
        if (IsIdBreak(c) || c == QLatin1Char('\t'))
            return false;
    return true;
}

// One line of a program file: "command: [id=]parameters # comment".
TParsedLine ParseLine(const QString &line)
{
    // Example: "  Wait: T1=5 # go" gives command "Wait", id "T1", parameters "5" and comment "go";
    // "If: a==b" has no id, because "=" is followed by "=", so its parameters are "a==b".
    TParsedLine p;
    int colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return p;
    p.command = line.left(colon).trimmed();
    QString text = line;
    const int hash = line.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        if (hash < colon)
            return p; // a commented-out line
        // Comment and parameters are taken whole: the list writes them whole, and a cut here
        // would change a file that is only read and written back.
        p.comment = line.mid(hash + 1).trimmed();
        text = line.left(hash);
    }
    text = text.trimmed();
    colon = text.indexOf(QLatin1Char(':'));
    const int equals = text.indexOf(QLatin1Char('='));
    bool hasId = false;
    if (equals >= 0) {
        // An "=" before the colon makes the line invalid, and it is skipped.
        if (equals < colon)
            return p;
        if (equals != text.size() - 1 && text[equals + 1] != QLatin1Char('=')) {
            const QString id = text.mid(colon + 1, equals - colon - 1).trimmed();
            if (AcceptId(id)) {
                p.id = id;
                p.params = text.mid(equals + 1);
                hasId = true;
            }
        }
    }
    if (!hasId)
        p.params = text.mid(colon + 1);
    p.params = p.params.trimmed();
    p.ok = true;
    return p;
}

// A line break inside a field would tear the line in two when read back.
QString OneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Commands are padded to 20 columns, with two leading spaces except for labels; a comment starts
// at column 60 or later after " # ". Labels write no id, since their name is in the parameter
// text.
QString FileLine(const TStepBasic *s)
{
    const bool label = dynamic_cast<const TStepLabel *>(s) != nullptr;
    QString t = (label ? QString() : QStringLiteral("  ")) + s->CommandName() + QLatin1Char(':');
    if (t.size() < 20)
        t = t.leftJustified(20);
    if (!label && !s->Id.isEmpty())
        t += s->Id + QLatin1Char('=');
    t += s->GetParamText();
    if (!s->Comment.isEmpty()) {
        if (t.size() < 60)
            t = t.leftJustified(60);
        t += QStringLiteral(" # ") + s->Comment;
    }
    return OneLine(t);
}

// Seconds since the first call, on the steady clock.
double SteadySeconds()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TAllSteps *&MainStepsRef()
{
    static TAllSteps *steps = nullptr;
    return steps;
}

} // namespace

// --- Lines

TOneProgStep::TOneProgStep(int commandIndex, TAllSteps *steps) : steps_(steps) { SetCommand(commandIndex); }

TOneProgStep::~TOneProgStep() = default;

// A line with command -1 never changes; an index past the registry is refused; a negative index is
// taken only while commandIndex_ is -2.
bool TOneProgStep::SetCommand(int index)
{
    if (commandIndex_ == -1)
        return false; // the empty end line stays what it is
    const TAvailableSteps &registry = TAvailableSteps::Instance();
    // Only a new line becomes the empty line; an unknown index keeps the line as it is
    // rather than leave it without a step.
    if (index >= registry.Count() || (index < 0 && commandIndex_ != -2))
        return false;
    // Setting the same command again does nothing, unless the step is a comment.
    if (index == commandIndex_ && step_ && !dynamic_cast<TStepComment *>(step_.get()))
        return false;

    QString oldName;
    bool oldComment = false;
    if (step_) {
        CarryText = step_->GetParamText();
        oldName = step_->CommandName();
        oldComment = dynamic_cast<TStepComment *>(step_.get()) != nullptr;
        step_.reset();
    }
    commandIndex_ = index;
    const TStepBasic *prototype = index < 0 ? registry.Dummy() : registry.At(index);
    // Example: changing a "Wait" line with parameters "5" into a comment carries "Wait::5";
    // setting the comment command on that comment again brings back Wait with "5".
    if (dynamic_cast<const TStepComment *>(prototype)) {
        const int sep = CarryText.indexOf(QLatin1String("::"));
        const int command = sep >= 0 ? registry.IndexOfName(CarryText.left(sep)) : -1;
        if (oldComment && command >= 0) {
            // A commented-out step comes back.
            commandIndex_ = command;
            prototype = registry.At(command);
            CarryText = CarryText.mid(sep + 2);
        } else if (!oldName.isEmpty()) {
            CarryText = oldName + QStringLiteral("::") + CarryText;
        }
    }
    // Each new step gets the carried parameter text, its line, the list and its line number.
    step_ = prototype->Create();
    step_->SetParamText(CarryText);
    step_->Owner = this;
    step_->Steps = steps_;
    step_->Line = Line;
    return true;
}

bool TOneProgStep::Ask() { return !IsEmpty() && step_ && step_->Ask(); }

QString TOneProgStep::DisplayText(bool indent) const
{
    if (IsEmpty() || !step_)
        return QStringLiteral("----------");
    QString text = step_->CommandName() + QLatin1Char(' ') + step_->GetParamText();
    if (indent) {
        // Level 0 is indented 4 spaces, level 1 by 2, and deeper levels not at all.
        const qint64 blanks = 4 - 2 * qint64(step_->Level()); // any level, no overflow
        if (blanks > 0)
            text.prepend(QString(blanks, QLatin1Char(' ')));
    }
    return text;
}

// --- The list

TAllSteps::TAllSteps() : clock_(SteadySeconds)
{
    // A new list holds only the empty end line.
    lines_.push_back(std::make_unique<TOneProgStep>(-1, this));
}

TAllSteps::~TAllSteps()
{
    // The list stops being the main list first, then its program threads end, and then its lines
    // are freed.
    if (MainStepsRef() == this)
        MainStepsRef() = nullptr;
    TerminateAll();
    Clear();
}

void TAllSteps::Clear()
{
    while (!lines_.empty())
        lines_.pop_back(); // last first: a header's thread has ended before its lines go
}

TOneProgStep *TAllSteps::At(int index) const
{
    // An index out of range gives null, so StepAt and IndexOfId results of -1 are harmless here.
    return index >= 0 && index < Count() ? lines_[size_t(index)].get() : nullptr;
}

TStepBasic *TAllSteps::StepAt(int index) const
{
    TOneProgStep *line = At(index);
    return line ? line->Step() : nullptr;
}

QList<TStepProgram *> TAllSteps::Programs() const
{
    // Program headers in line order; each run-state call below works on all of them.
    QList<TStepProgram *> programs;
    for (const auto &line : lines_)
        if (auto *p = dynamic_cast<TStepProgram *>(line->Step()))
            programs << p;
    return programs;
}

int TAllSteps::IndexOfId(const QString &name, bool withComments) const
{
    // The first line with the id wins; comment steps are skipped unless withComments is true.
    for (int i = 0; i < Count(); ++i) {
        const TStepBasic *s = lines_[size_t(i)]->Step();
        if (!s || s->Id != name)
            continue;
        if (!withComments && dynamic_cast<const TStepComment *>(s))
            continue;
        return i;
    }
    return -1;
}

TStepProgram *TAllSteps::ProgramNamed(const QString &name) const
{
    // Null both when no line has the id and when the line found is not a program.
    return dynamic_cast<TStepProgram *>(StepAt(IndexOfId(name)));
}

void TAllSteps::RestartAll()
{
    for (TStepProgram *p : Programs())
        p->Restart();
}

void TAllSteps::StopAll()
{
    for (TStepProgram *p : Programs())
        p->Stop();
}

void TAllSteps::PauseAll()
{
    for (TStepProgram *p : Programs())
        p->Pause();
}

void TAllSteps::TerminateAll()
{
    for (TStepProgram *p : Programs())
        p->TerminateThread();
}

void TAllSteps::Renumber()
{
    // Both the line and its step get the index, so it must be called after each insert or delete.
    for (int i = 0; i < Count(); ++i) {
        TOneProgStep *line = lines_[size_t(i)].get();
        line->Line = i;
        if (line->Step())
            line->Step()->Line = i;
    }
}

bool TAllSteps::WaitAllParked(int timeoutMs) const
{
    // One deadline is shared: each program gets what is left, and 0 once it has passed. Example:
    // of 2000 ms, a first program that takes 1500 ms leaves about 500 ms for the next.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (TStepProgram *p : Programs()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!p->WaitParked(int(std::max<qint64>(0, left.count()))))
            return false;
    }
    return true;
}

bool TAllSteps::HoldForEdit()
{
    // Pausing does nothing when the programs are already paused; nothing here restarts them after
    // the edit.
    SetAllPaused(true);
    return WaitAllParked(kParkTimeoutMs);
}

TOneProgStep *TAllSteps::InsertLine(int index, int commandIndex)
{
    if (commandIndex < 0 || commandIndex >= TAvailableSteps::Instance().Count() || !HoldForEdit())
        return nullptr;
    // Example: with four lines and the end line (count 5), index 10 becomes 4, just before the end
    // line.
    index = std::clamp(index, 0, Count() - 1); // never after the empty end line
    lines_.insert(lines_.begin() + index, std::make_unique<TOneProgStep>(commandIndex, this));
    Renumber();
    SetChanged();
    return At(index);
}

bool TAllSteps::DeleteLine(int index)
{
    // Count() - 1 is the end line, so it cannot be deleted.
    if (index < 0 || index >= Count() - 1 || !HoldForEdit())
        return false;
    lines_.erase(lines_.begin() + index);
    Renumber();
    SetChanged();
    return true;
}

bool TAllSteps::ChangeCommand(int index, int commandIndex)
{
    TOneProgStep *line = At(index);
    if (!line || line->IsEmpty() || !HoldForEdit())
        return false;
    if (!line->SetCommand(commandIndex))
        return false;
    Renumber();
    SetChanged();
    return true;
}

// --- Files

bool TAllSteps::LoadFromFile(const QString &fileName, QString *error)
{
    const QString path = ResolvePathNoCase(ToSlashes(fileName));
    QString text;
    const bool exists = QFileInfo(path).isFile();
    // A file that cannot be read fails before anything is cleared, so the current program stays; a
    // missing file gives a message and an empty program.
    if (exists) {
        QString why;
        if (!ReadTextFile(path, &text, &why)) {
            Message(QStringLiteral("Logic program file: %1 can't be read: %2").arg(fileName, why));
            if (error)
                *error = why;
            return false;
        }
    }
    TerminateAll();
    Clear();
    fileName_ = path;
    // The line ending found is kept, and saving uses the same one.
    crlf_ = text.contains(QLatin1String("\r\n"));
    if (!exists)
        Message(QStringLiteral("Logic program file: ") + fileName + QStringLiteral(" not found!"));

    const TAvailableSteps &registry = TAvailableSteps::Instance();
    const QStringList rows = text.split(QLatin1Char('\n'));
    // Each row loses a trailing CR; unparsable rows are skipped silently, and unknown commands are
    // reported and skipped.
    for (QString row : rows) {
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        const TParsedLine p = ParseLine(row);
        if (!p.ok)
            continue;
        const int index = registry.IndexOfName(p.command);
        if (index < 0) {
            Message(QStringLiteral("Unknown command: ") + p.command + QLatin1Char(':') + p.params);
            continue;
        }
        auto line = std::make_unique<TOneProgStep>(index, this);
        TStepBasic *step = line->Step();
        step->Id = p.id;
        step->SetParamText(p.params); // labels and headers take their name from here
        step->Comment = p.comment;
        lines_.push_back(std::move(line));
    }
    // The end line is added after all rows, since Clear removed the old one.
    lines_.push_back(std::make_unique<TOneProgStep>(-1, this));
    Renumber();
    SetChanged(false);
    // Parameters are read only when the program file existed.
    if (exists)
        LoadParams();
    return true;
}

bool TAllSteps::SaveToFile(const QString &fileName, QString *error)
{
    if (!fileName.isEmpty())
        fileName_ = ResolvePathNoCase(ToSlashes(fileName));
    bool ok = true;
    // Parameters are saved when either they or the program changed, but the program file only when
    // the program changed; a failed parameter save still makes the result false.
    if (ParamsChanged() || Changed())
        ok = SaveParams(QString(), error);
    if (!Changed())
        return ok;
    const QString eol = crlf_ ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString out;
    // The empty end line is not written.
    for (int i = 0; i < Count() - 1; ++i)
        if (const TStepBasic *s = StepAt(i))
            out += FileLine(s) + eol;
    QString why;
    if (!WriteFileAtomic(fileName_, out.toUtf8(), &why)) {
        Message(QStringLiteral("Logic program file: %1 can't be written: %2").arg(fileName_, why));
        if (error)
            *error = why;
        return false;
    }
    SetChanged(false);
    return ok;
}

QString TAllSteps::ParamsFileName(const QString &fileName) const
{
    const QString base = fileName.isEmpty() ? fileName_ : ToSlashes(fileName);
    const QFileInfo fi(base);
    // The suffix is replaced by ".ini", e.g. "prog.txt" and "prog" both become "prog.ini", and
    // "a.b.txt" becomes "a.b.ini".
    QString ini = fi.suffix().isEmpty() ? base : base.left(base.size() - fi.suffix().size() - 1);
    return ResolvePathNoCase(ini + QStringLiteral(".ini"));
}

bool TAllSteps::LoadParams(const QString &fileName)
{
    TIniFile ini;
    // A missing or unreadable ini returns false and leaves the values as they are.
    if (!ini.LoadFromFile(ParamsFileName(fileName)))
        return false;
    for (const auto &line : lines_) {
        TStepBasic *s = line->Step();
        if (!s || !s->IsParam())
            continue;
        const QString text = ini.ReadString(kParamSection, s->Id);
        // An id with no entry keeps its value; text that does not convert gives the current value
        // back.
        if (!text.isEmpty())
            s->SetValue(IniToFloat(text, s->GetValue()));
    }
    SetParamsChanged(false);
    return true;
}

bool TAllSteps::SaveParams(const QString &fileName, QString *error)
{
    if (!ParamsChanged() && !Changed())
        return true;
    // Read afresh: the file is the program's settings file too, and what others wrote to it
    // since stays.
    const QString path = ParamsFileName(fileName);
    TIniFile ini;
    QString why;
    // When the file cannot be read, nothing is written and the failure is reported.
    bool ok = ini.LoadFromFile(path, &why);
    if (ok) {
        for (const auto &line : lines_) {
            const TStepBasic *s = line->Step();
            if (s && s->IsParam() && s->HasParamValue())
                ini.WriteString(kParamSection, s->Id, FloatToIni(s->GetValue(), 5));
        }
        ok = ini.UpdateFile(&why);
    }
    if (!ok) {
        Message(QStringLiteral("Program parameters: %1 can't be written: %2").arg(path, why));
        if (error)
            *error = why;
        return false;
    }
    SetParamsChanged(false);
    return true;
}

// --- Run state and parameters

void TAllSteps::SetAllPaused(bool paused)
{
    // Asking for the current state does nothing, and the handler is not called.
    if (paused == AllPaused())
        return;
    allPaused_.store(paused);
    if (paused)
        PauseAll();
    else
        RestartAll();
    if (pausedHandler_)
        pausedHandler_(paused);
}

bool TAllSteps::SetParamByName(const QString &name, double value)
{
    TOneProgStep *line = FindParamStep(name);
    if (!line)
        return false;
    // The parameters are marked changed even if SetValue then refuses the value.
    SetParamsChanged();
    return line->Step()->SetValue(value);
}

TOneProgStep *TAllSteps::FindParamStep(const QString &name) const
{
    for (const auto &line : lines_) {
        const TStepBasic *s = line->Step();
        if (s && s->IsParam() && s->Id == name)
            return line.get();
    }
    return nullptr;
}

// --- Program events

TStepProgram *TAllSteps::FindProgram(const QString &name, bool askToAdd)
{
    const int at = IndexOfId(name);
    if (at >= 0) {
        if (auto *program = dynamic_cast<TStepProgram *>(StepAt(at)))
            return program;
        Message(QStringLiteral("Step ") + name + QStringLiteral(" is not a program!"));
        return nullptr;
    }
    if (!askToAdd)
        return nullptr;
    const QString notFound = QStringLiteral("Program ") + name + QStringLiteral(" not found!");
    // Unchecked only reports the missing program, checked asks before adding it, and grayed stays
    // silent.
    switch (autoAdd_) {
    case aaUnchecked:
        Message(notFound);
        break;
    case aaChecked:
        if (MessageDlg(notFound + QStringLiteral("\nAdd program?"), TPromptIcon::Question, {mrYes, mrNo}) == mrYes)
            AddProgram(name);
        break;
    case aaGrayed:
        break;
    }
    return nullptr;
}

TStepProgram *TAllSteps::AddProgram(const QString &name)
{
    if (!HoldForEdit()) {
        Message(QStringLiteral("Program ") + name + QStringLiteral(" not added: the programs did not pause"));
        return nullptr;
    }
    const TAvailableSteps &registry = TAvailableSteps::Instance();
    const int headerCommand = registry.IndexOfName(QStringLiteral("Program"));
    const TStepBasic *prototype = registry.At(headerCommand);
    // The new lines go before the line with id AutoAddEnd (comments included), else before the
    // editor's line when valid, else before the end line.
    int at = IndexOfId(QStringLiteral("AutoAddEnd"), true);
    if (at < 0)
        at = editorLine_ >= 0 && editorLine_ < Count() ? editorLine_ : Count() - 1;

    // Each insert advances `at`, so the steps before, the header and the steps after stay in that
    // order; an unknown command name is skipped.
    auto insert = [this, &at](int command) -> TStepBasic * {
        if (command < 0)
            return nullptr;
        lines_.insert(lines_.begin() + at, std::make_unique<TOneProgStep>(command, this));
        return lines_[size_t(at++)]->Step();
    };
    for (const QString &c : prototype->StepsBefore().split(QLatin1Char(';'), Qt::SkipEmptyParts))
        insert(registry.IndexOfName(c));
    auto *header = static_cast<TStepProgram *>(insert(headerCommand));
    // An added program waits for its event at its header.
    header->Id = name;
    header->StartAt = QStringLiteral("Pause");
    header->SetInterval(100);
    for (const QString &c : prototype->StepsAfter().split(QLatin1Char(';'), Qt::SkipEmptyParts))
        insert(registry.IndexOfName(c));
    Renumber();
    SetChanged();
    return header;
}

bool TAllSteps::StartProgram(const QString &name, bool askToAdd)
{
    // Only StartProgram lets the caller choose whether a missing program may be added.
    ProgramDebugType()->Post(QStringLiteral("Start: ") + name);
    TStepProgram *program = FindProgram(name, askToAdd);
    if (!program)
        return false;
    program->StartAndRun();
    return true;
}

bool TAllSteps::StopProgram(const QString &name)
{
    ProgramDebugType()->Post(QStringLiteral("Stop: ") + name);
    // Stopping a missing program may also offer to add it.
    TStepProgram *program = FindProgram(name, true);
    if (!program)
        return false;
    program->Stop();
    return true;
}

// --- Messages and clock

void TAllSteps::SetMessageHandler(std::function<void(const QString &)> handler) { messageHandler_ = std::move(handler); }

void TAllSteps::Message(const QString &text) const
{
    // Without a handler, the text goes to the program error type.
    if (messageHandler_)
        messageHandler_(text);
    else
        ProgramErrorType()->Post(text);
}

// An empty clock function restores SteadySeconds.
void TAllSteps::SetClock(std::function<double()> clock) { clock_ = clock ? std::move(clock) : SteadySeconds; }

void TAllSteps::ClockAdvanced()
{
    for (TStepProgram *p : Programs())
        p->ClockAdvanced();
}

TCommError *ProgramDebugType()
{
    // The type is registered on the first call only; RegisterError fills in the pointer.
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("pd"), QStringLiteral("Program debug"), false, false, false);
        return t;
    }();
    return type;
}

TCommError *ProgramErrorType()
{
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("pe"), QStringLiteral("Program error"), true, true, false);
        return t;
    }();
    return type;
}

// Null until SetMainSteps is called, and again once that list is destroyed.
TAllSteps *MainSteps() { return MainStepsRef(); }

void SetMainSteps(TAllSteps *steps) { MainStepsRef() = steps; }
