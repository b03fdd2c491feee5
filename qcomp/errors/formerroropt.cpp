/*
 * Builds the error options window, in which each registered error type gets a row of three check
 * boxes bound to its Show, Log and Ext switches. The rows sit on a host widget inside a scroll
 * area, placed in the layout's "ScrollBoxErrors" panel. boxes_ maps each type to its row, which
 * keeps rows from repeating, and rows_ stacks them kRowHeight apart while raising the host's
 * minimum height so the area scrolls. Box finds a single check box again by type code and column.
 * The error limit parameter's after-set handler passes the new value on as LimitChanged.
 */
#include "errors/formerroropt.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "errors/commerror.h"
#include "errors/errcheckbox.h"
#include "errors/registererrors.h"
#include "params/param.h"
#include "toolkit/edit.h"
#include "toolkit/panel.h"

namespace {

// One column of a row: the switch its boxes are bound to, the name suffix that Box also matches
// against, and the x position and width on the row host in pixels.
struct TColumn
{
    TqErrCheckBox::TSwitch which;
    const char *suffix;
    int left;
    int width;
};
// Show (captioned with the code), Log to file (no caption), Extra writer (captioned with the
// type's text), placed under the header labels.
constexpr TColumn kColumns[] = {
    {TqErrCheckBox::swShow, "Show", 12, 88},
    {TqErrCheckBox::swLog, "Log", 126, 48},
    {TqErrCheckBox::swExt, "Ext", 214, 330},
};

} // namespace

TFormErrorOpt::TFormErrorOpt(QObject *owner) : TForm(owner)
{
    InitErrorsResources();
    SetName(QStringLiteral("FormErrorOpt"));
    QString error;
    if (!LoadLayoutFile(QStringLiteral(":/errors/formerroropt.lay"), &error))
        qWarning("FormErrorOpt layout: %s", qPrintable(error));
    TranslateWindowTexts(this, "TFormErrorOpt");

    auto *box = qobject_cast<TPanel *>(FindComponent(this, QStringLiteral("ScrollBoxErrors")));
    // Without the panel the area is parented to the client widget and is not put in a layout.
    auto *area = new QScrollArea(box ? static_cast<QWidget *>(box) : ClientWidget());
    area->setFrameShape(QFrame::StyledPanel);
    // The host stretches to the area's width; with the horizontal bar off, rows only scroll
    // vertically.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 44px; }"));
    rowsHost_ = new QWidget;
    // Check marks a finger can hit, and the window's text size (a style sheet would otherwise
    // give the boxes the application's).
    const QFont font = ClientWidget()->font();
    // pixelSize() is -1 for a font set in points, so a 12-point font gives "12pt" and a 16-pixel
    // font gives "16px".
    const QString size = font.pixelSize() > 0 ? QStringLiteral("%1px").arg(font.pixelSize())
                                              : QStringLiteral("%1pt").arg(font.pointSizeF());
    rowsHost_->setStyleSheet(QStringLiteral("QCheckBox { font-size: %1; }"
                                            "QCheckBox::indicator { width: 30px; height: 30px; }").arg(size));
    area->setWidget(rowsHost_);
    if (box) {
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(area);
    }
    // Only types registered by now get rows here; a type registered later needs its own AddRow
    // call.
    AddMissingRows();
}

TqParam *TFormErrorOpt::ParamErrorLimit() const
{
    return qobject_cast<TqParam *>(FindComponent(this, QStringLiteral("ParamErrorLimit")));
}

void TFormErrorOpt::SetFileName(const QString &fileName)
{
    if (auto *edit = qobject_cast<TEdit *>(FindComponent(this, QStringLiteral("EditFileName"))))
        edit->SetText(fileName);
}

void TFormErrorOpt::AddMissingRows()
{
    for (TCommError *type : ErrorTypes())
        AddRow(type);
}

void TFormErrorOpt::AddRow(TCommError *type)
{
    // Null and already shown types are ignored, so calling AddMissingRows again adds no
    // duplicates.
    if (!type || boxes_.contains(type))
        return;
    // A name taken by some other component gets the smallest free number.
    const QString base = QStringLiteral("Error_") + type->Code();
    QString suffix;
    // Only the "Show" name is tested, and the suffix found is used for all three boxes. If
    // "Error_xxShow" and "Error_xxShow1" are taken, the tries are "", "1" and "2", and the row
    // gets "2".
    for (int n = 1; FindComponent(this, base + QStringLiteral("Show") + suffix); ++n)
        suffix = QString::number(n);

    // In the same order as kColumns, so defaults[i] belongs to column i.
    const bool defaults[] = {type->Show(), type->Log(), type->Ext()};
    // The third row (rows_ 2) starts at y 96, and its boxes sit at y 100 with a height of 40.
    const int top = rows_ * kRowHeight;
    std::array<QPointer<TqErrCheckBox>, 3> row;
    for (int i = 0; i < 3; ++i) {
        const TColumn &c = kColumns[i];
        auto *b = new TqErrCheckBox(this);
        b->SetName(base + QLatin1String(c.suffix) + suffix);
        // With autosave off, the defaults set below are not stored over the saved state before
        // Load reads it; it is turned back on afterwards so the operator's clicks are kept.
        b->Ini()->SetAutoSave(false);
        b->SetParentControl(rowsHost_);
        b->SetBounds(c.left, top + 4, c.width, kRowHeight - 8);
        if (c.which == TqErrCheckBox::swShow)
            b->SetCaption(type->Code());
        else if (c.which == TqErrCheckBox::swExt)
            b->SetCaption(type->Text());
        b->SetChecked(defaults[i]);
        // Bound before Load, so that the loaded state reaches the type's switch.
        b->Bind(type, c.which);
        b->Ini()->Load(); // the stored state sets the switch
        b->Ini()->SetAutoSave(true);
        b->show();
        row[i] = b;
    }
    // QPointer entries become null if a box is destroyed, and Box then returns nullptr for it.
    boxes_.insert(type, row);
    ++rows_;
    // Once the rows are taller than the area, the scroll bar appears.
    rowsHost_->setMinimumHeight(rows_ * kRowHeight);
}

TqErrCheckBox *TFormErrorOpt::Box(const QString &code, const QString &which) const
{
    // An unknown code gives no type, and the check below turns that into nullptr; `which` is
    // matched against "Show", "Log" and "Ext" ignoring case.
    TCommError *type = FindErrorType(code);
    const auto it = boxes_.find(type);
    if (!type || it == boxes_.end())
        return nullptr;
    for (int i = 0; i < 3; ++i)
        if (which.compare(QLatin1String(kColumns[i].suffix), Qt::CaseInsensitive) == 0)
            return it.value()[i];
    return nullptr;
}

void TFormErrorOpt::ButtonCloseClick(QObject *) { Close(); }

void TFormErrorOpt::ParamErrorLimitAfterSet(QObject *, double &val, bool &)
{
    // The value is truncated to an int, so 7.9 becomes 7; `accept` is left as it was.
    emit LimitChanged(int(val));
}
