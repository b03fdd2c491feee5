/*
 * Builds the edit dialogs of the simulation objects and the zoom dialog of a scaling panel.
 * TFormSimuEdit lays out labelled spin boxes row by row in one grid, then two reference radio
 * groups and a colour picker; subclass constructors append their own fields after these rows, and
 * their Fill and ApplyTo call the base first before handling their extra fields. Every spin box
 * and radio group ends in Changed, which applies the fields to the target only while auto apply is
 * checked, a target is set and Fill is not running. TFormSimuZoom turns named button presses into
 * origin shifts of 10 and factor changes of 1.2 on its TScale.
 */
#include "simuedit.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

#include "dialogs/ask.h"
#include "settings/checkboxini.h"
#include "settings/inisave.h"
#include "sim/scale.h"
#include "sim/simmotors.h"
#include "toolkit/graphics.h"
#include "toolkit/prompt.h"

namespace {

// Creates a check box whose state is stored under `name` in settings section `section` and loads
// the stored value at once, so the caller starts from the saved state; saving is left to the
// caller's click handler.
TCheckBoxIni *StoredCheck(QObject *owner, const char *name, const QString &caption, const QString &section)
{
    auto *c = new TCheckBoxIni(owner);
    c->SetName(QLatin1String(name));
    c->SetCaption(caption);
    c->Ini()->SetIniSection(section);
    c->Ini()->SetSaveName(QLatin1String(name));
    c->Ini()->Load();
    return c;
}

} // namespace

TFormSimuEdit::TFormSimuEdit(QObject *owner) : TForm(owner)
{
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    QWidget *client = ClientWidget();
    QFont big = client->font();
    big.setPixelSize(16);
    client->setFont(big);
    client->setStyleSheet(QStringLiteral("QRadioButton::indicator { width: 22px; height: 22px; }"
                                         "QPushButton { min-height: 40px; min-width: 100px; }"
                                         "QDoubleSpinBox { min-height: 32px; }"));
    grid_ = new QGridLayout(client);
    grid_->setSpacing(8);
    // Fields are found again only by caption through Field, so Fill and ApplyTo must pass exactly
    // these tr() texts; Field returns nullptr for any other caption, and those callers use the
    // result without a check.
    AddField(tr("x"), QString(), -100000, 100000, 2);
    AddField(tr("y"), QString(), -100000, 100000, 2);
    AddField(tr("Len"), QString(), -100000, 100000, 2);
    AddField(tr("Height"), QString(), -100000, 100000, 2);
    AddField(tr("Ref.x"), QString(), -100000, 100000, 2);
    AddField(tr("Ref.y"), QString(), -100000, 100000, 2);

    // Each radio button's id is its index in `texts`, so Left/Mid/Right and Bottom/Center/Top get
    // ids 0, 1 and 2, which Fill and ApplyTo convert to and from TLinkDirX and TLinkDirY by plain
    // int casts.
    auto group = [this](const QString &title, const QString &hint, const QStringList &texts, QButtonGroup *&buttons) {
        auto *box = new QGroupBox(title);
        box->setToolTip(hint);
        box->setMinimumHeight(70);
        auto *lay = new QHBoxLayout(box);
        buttons = new QButtonGroup(this);
        for (int i = 0; i < texts.size(); ++i) {
            auto *r = new QRadioButton(texts[i]);
            buttons->addButton(r, i);
            lay->addWidget(r);
        }
        connect(buttons, &QButtonGroup::idClicked, this, [this] { Changed(); });
        grid_->addWidget(box, row_++, 0, 1, 2);
    };
    group(tr("Ref. x"), tr("Horizontal reference point: Left, Mid, Right"), {tr("Left"), tr("Mid"), tr("Right")}, refX_);
    group(tr("Ref. y"), tr("Vertical reference point: Bottom, Center, Top"), {tr("Bottom"), tr("Center"), tr("Top")}, refY_);

    colorPanel_ = new QLabel;
    colorPanel_->setAlignment(Qt::AlignCenter);
    colorPanel_->setMinimumHeight(32);
    colorPanel_->installEventFilter(this);
    auto *colorButton = new QPushButton(tr("&Color"));
    // Works on a copy of the colour, so a cancelled colour dialog leaves color_ untouched and
    // triggers no apply.
    auto pick = [this] {
        int c = color_;
        if (AskColor(c)) {
            SetColor(c);
            Changed();
        }
    };
    connect(colorButton, &QPushButton::clicked, this, pick);
    grid_->addWidget(colorButton, row_, 0);
    grid_->addWidget(colorPanel_, row_++, 1);

    autoApply_ = StoredCheck(this, "CBAutoApply", tr("Auto apply"), QStringLiteral("SimuEdit"));
    autoApply_->SetHint(tr("Change component place automatically after parameter change"));
    autoApply_->setMinimumSize(200, 32);
    connect(autoApply_, &TControl::OnClick, this, [this] { autoApply_->Ini()->Save(); });
    // The fixed rows 100 and 101 keep the auto-apply box and the buttons below every field that
    // subclass constructors add later, as long as row_ stays under 100.
    grid_->addWidget(autoApply_, 100, 0, 1, 2);
    auto *ok = new QPushButton(tr("O&K"));
    auto *cancel = new QPushButton(tr("Cancel"));
    ok->setDefault(true);
    // With a target (the non-blocking auto-apply dialog) OK applies and closes the dialog itself;
    // without one it only sets the modal result, and the modal caller applies the fields after
    // ShowModal returns.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (target_)
            ApplyTo(target_);
        SetModalResult(mrOk);
        if (target_)
            Close();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        SetModalResult(mrCancel);
        if (target_)
            Close();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid_->addLayout(buttons, 101, 0, 1, 2);
    SetClientWidth(420);
    SetClientHeight(600);
    // Shows the default white before any Fill has set the object's colour.
    SetColor(color_);
}

// Every setValue, including those made by Fill, emits valueChanged and so reaches Changed; this is
// why Fill raises filling_ while it sets the fields.
QDoubleSpinBox *TFormSimuEdit::AddField(const QString &caption, const QString &hint, double min, double max, int decimals)
{
    auto *label = new QLabel(caption);
    auto *spin = new QDoubleSpinBox;
    spin->setRange(min, max);
    spin->setDecimals(decimals);
    spin->setToolTip(hint);
    label->setToolTip(hint);
    label->setBuddy(spin);
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { Changed(); });
    grid_->addWidget(label, row_, 0);
    grid_->addWidget(spin, row_++, 1);
    fields_.append({caption, spin});
    return spin;
}

// Linear search by caption; the first match wins, so a duplicate caption would hide the later
// field.
QDoubleSpinBox *TFormSimuEdit::Field(const QString &caption) const
{
    for (const auto &[name, spin] : fields_)
        if (name == caption)
            return spin;
    return nullptr;
}

bool TFormSimuEdit::AutoApply() const { return autoApply_->Checked(); }
void TFormSimuEdit::SetAutoApply(bool on) { autoApply_->SetChecked(on); }

void TFormSimuEdit::SetRef(int axis, int value)
{
    // The value is a button id from 0 to 2; an id without a button is ignored and does not reach
    // Changed.
    if (QAbstractButton *b = (axis == 0 ? refX_ : refY_)->button(value)) {
        b->setChecked(true);
        Changed();
    }
}

void TFormSimuEdit::SetColor(int c)
{
    // Keeps only the low 24 bits; the label shows six uppercase hex digits, so 255 reads "0000FF",
    // written white on a dark colour (lightness under 128) and black otherwise so it stays
    // readable.
    color_ = c & 0xFFFFFF;
    colorPanel_->setText(QStringLiteral("%1").arg(color_, 6, 16, QLatin1Char('0')).toUpper());
    const QColor q = ColorToQColor(color_);
    colorPanel_->setStyleSheet(QStringLiteral("background: %1; color: %2; border: 1px solid black;")
                                   .arg(q.name(), q.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black")));
}

void TFormSimuEdit::Fill(TaSimuObject *object)
{
    filling_ = true; // "Auto apply" held off meanwhile
    SetCaption(tr("Edit ") + object->Name());
    const TDBox &b = object->Box();
    Field(tr("x"))->setValue(b.p.x());
    Field(tr("y"))->setValue(b.p.y());
    Field(tr("Len"))->setValue(b.dp.x());
    Field(tr("Height"))->setValue(b.dp.y());
    Field(tr("Ref.x"))->setValue(b.Origo.x());
    Field(tr("Ref.y"))->setValue(b.Origo.y());
    // The reference enums are used directly as button ids, so a value outside 0 to 2 gives no
    // button here.
    refX_->button(int(b.OrigoRefX))->setChecked(true);
    refY_->button(int(b.OrigoRefY))->setChecked(true);
    SetColor(object->BrushColor());
    filling_ = false;
    // Grows the dialog to fit all rows, including those added by subclasses, but never shrinks it.
    SetClientHeight(std::max(ClientHeight(), grid_->sizeHint().height()));
}

void TFormSimuEdit::ApplyTo(TaSimuObject *object)
{
    TDBox &b = object->Box();
    const bool was = b.Notify();
    // Notifications stay off while the three point pairs are set, so the object is not laid out
    // again after each one; the caller's previous notify state is restored afterwards.
    b.SetNotify(false);
    b.p.Set(Field(tr("x"))->value(), Field(tr("y"))->value());
    b.dp.Set(Field(tr("Len"))->value(), Field(tr("Height"))->value());
    b.Origo.Set(Field(tr("Ref.x"))->value(), Field(tr("Ref.y"))->value());
    b.SetNotify(was);
    // checkedId is -1 when no button is checked; the clamp turns that into reference 0.
    b.OrigoRefX = TLinkDirX(std::max(0, refX_->checkedId()));
    b.OrigoRefY = TLinkDirY(std::max(0, refY_->checkedId()));
    // One change notice after the box and its references are complete, so the object lays itself
    // out once from the final values.
    b.Changed();
    object->SetBrushColor(color_);
}

void TFormSimuEdit::Changed()
{
    if (filling_ || !target_ || !AutoApply())
        return;
    ApplyTo(target_);
    // Emitted after the apply, so listeners see the object's new values.
    emit target_->OnAfterChange(target_);
}

void TFormSimuEdit::closeEvent(QCloseEvent *event)
{
    TForm::closeEvent(event);
    if (target_) {
        // A dialog shown without blocking is released when closed; its object forgets it.
        emit target_->OnAfterEdit(target_);
        // Deferred deletion, because the dialog is still inside its own event handler.
        deleteLater();
    }
}

TFormSimuMotorEdit::TFormSimuMotorEdit(QObject *owner) : TFormSimuEdit(owner)
{
    // Added after the base rows; RPM keeps one decimal and Ratio six, both within ±100000.
    AddField(tr("RPM"), tr("Rounds per minute in simulation mode"), -100000, 100000, 1);
    AddField(tr("Ratio"), tr("Ratio for speed to transport objects"), -100000, 100000, 6);
}

void TFormSimuMotorEdit::Fill(TaSimuObject *object)
{
    TFormSimuEdit::Fill(object);
    // An object that is not a motor gets only the base fields; the RPM and Ratio boxes keep their
    // previous values.
    if (auto *m = qobject_cast<TsMotorObject *>(object)) {
        Field(tr("RPM"))->setValue(m->Rpm());
        Field(tr("Ratio"))->setValue(m->Ratio());
    }
}

void TFormSimuMotorEdit::ApplyTo(TaSimuObject *object)
{
    TFormSimuEdit::ApplyTo(object);
    if (auto *m = qobject_cast<TsMotorObject *>(object)) {
        m->SetRpm(Field(tr("RPM"))->value());
        m->SetRatio(Field(tr("Ratio"))->value());
    }
}

TFormSimuLineEdit::TFormSimuLineEdit(QObject *owner) : TFormSimuMotorEdit(owner)
{
    // Whole numbers from 1 to 50; ApplyTo rounds the spin box's double with lround before passing
    // it to SetRollCount.
    AddField(tr("Roll Count"), tr("Number of rolls in line"), 1, 50, 0);
}

void TFormSimuLineEdit::Fill(TaSimuObject *object)
{
    TFormSimuMotorEdit::Fill(object);
    if (auto *l = qobject_cast<TsLine *>(object))
        Field(tr("Roll Count"))->setValue(l->RollCount());
}

void TFormSimuLineEdit::ApplyTo(TaSimuObject *object)
{
    TFormSimuMotorEdit::ApplyTo(object);
    if (auto *l = qobject_cast<TsLine *>(object))
        l->SetRollCount(int(std::lround(Field(tr("Roll Count"))->value())));
}

// scale_ is held as a QPointer, so Press and the check box handler do nothing once the panel is
// gone.
TFormSimuZoom::TFormSimuZoom(TScale *scale) : TForm(nullptr), scale_(scale)
{
    SetName(QStringLiteral("SimuZoom"));
    SetCaption(tr("Zoom"));
    SetBorderStyle(bsDialog);
    QWidget *client = ClientWidget();
    client->setStyleSheet(QStringLiteral("QPushButton { min-height: 40px; min-width: 60px; }"));
    auto *grid = new QGridLayout(client);
    auto button = [this, grid](const QString &text, const QString &what, int row, int col) {
        auto *b = new QPushButton(text);
        connect(b, &QPushButton::clicked, this, [this, what] { Press(what); });
        grid->addWidget(b, row, col);
    };
    // The second string of each button is the name passed to Press, which selects the action.
    button(QStringLiteral("↑"), QStringLiteral("Up"), 0, 1);
    button(QStringLiteral("←"), QStringLiteral("Left"), 1, 0);
    button(QStringLiteral("→"), QStringLiteral("Right"), 1, 2);
    button(QStringLiteral("↓"), QStringLiteral("Down"), 2, 1);
    button(tr("y ×1.2"), QStringLiteral("YUp"), 0, 3);
    button(tr("y /1.2"), QStringLiteral("YDown"), 1, 3);
    button(tr("x /1.2"), QStringLiteral("XDown"), 2, 3);
    button(tr("x ×1.2"), QStringLiteral("XUp"), 3, 3);
    button(tr("Swap"), QStringLiteral("Swap"), 3, 0);
    same_ = StoredCheck(this, "CBSameFactors", tr("x/y = 1"), QStringLiteral("SimuZoom"));
    same_->setMinimumSize(120, 32);
    connect(same_, &TControl::OnClick, this, [this] {
        same_->Ini()->Save();
        if (same_->Checked() && scale_) {
            const double f = scale_->Factor();
            // Switching "x/y = 1" on sets both factors to Factor() while keeping each axis's sign,
            // so an axis mirrored by Swap stays mirrored; with Factor() f, Fac (-2, 3) becomes
            // (-f, f).
            scale_->SetFac(std::copysign(f, scale_->Fac().x()), std::copysign(f, scale_->Fac().y()));
        }
    });
    grid->addWidget(same_, 3, 1, 1, 2);
    auto *ok = new QPushButton(tr("O&K"));
    connect(ok, &QPushButton::clicked, this, [this] { Close(); });
    grid->addWidget(ok, 4, 3);
    SetClientWidth(360);
    SetClientHeight(260);
}

bool TFormSimuZoom::SameFactors() const { return same_->Checked(); }
void TFormSimuZoom::SetSameFactors(bool on) { same_->SetChecked(on); }

// The arrows move the origin by 10; Swap negates the x factor and mirrors the origin across the
// panel width, so ox 100 on width 600 becomes 500.
void TFormSimuZoom::Press(const QString &what)
{
    if (!scale_)
        return;
    TScale &s = *scale_;
    const double ox = s.Origo().x(), oy = s.Origo().y();
    const double fx = s.Fac().x(), fy = s.Fac().y();
    if (what == QLatin1String("Up"))
        s.SetOrigo(ox, oy - 10);
    else if (what == QLatin1String("Down"))
        s.SetOrigo(ox, oy + 10);
    else if (what == QLatin1String("Right"))
        s.SetOrigo(ox + 10, oy);
    else if (what == QLatin1String("Left"))
        s.SetOrigo(ox - 10, oy);
    else if (what == QLatin1String("Swap")) {
        s.SetFac(-fx, fy);
        s.SetOrigo(s.width() - ox, oy);
    } else if (SameFactors()) {
        const bool up = what == QLatin1String("YUp") || what == QLatin1String("XUp");
        s.SetFactor(up ? s.Factor() * 1.2 : s.Factor() / 1.2);
    } else if (what == QLatin1String("YUp"))
        s.SetFac(fx, fy * 1.2);
    else if (what == QLatin1String("YDown"))
        s.SetFac(fx, fy / 1.2);
    else if (what == QLatin1String("XDown"))
        s.SetFac(fx / 1.2, fy);
    else if (what == QLatin1String("XUp"))
        s.SetFac(fx * 1.2, fy);
}

void TFormSimuZoom::closeEvent(QCloseEvent *event)
{
    TForm::closeEvent(event);
    deleteLater(); // one per panel, freed when closed
}
