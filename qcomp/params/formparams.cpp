/*
 * Builds a window for viewing and editing one parameter set. A grid lists the parameters, and a
 * TParamEditor (editor_) holds the chosen parameter and its edited value, which ShowEditor mirrors
 * into a double, list or bit page. The layout comes from a resource file, and Qt widgets are
 * placed in its placeholder panels. Selecting a row starts a 500 ms single-shot timer that opens
 * the editor, so quickly moving through rows opens only the last one. showing_ is set while the
 * code itself changes widgets, so their change signals do not feed back into the editor.
 */
#include "params/formparams.h"

#include <QHeaderView>
#include <QListWidget>
#include <QSlider>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "params/param.h"
#include "params/params.h"
#include "settings/inireadorder.h"
#include "toolkit/button.h"
#include "toolkit/checkbox.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/panel.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in a file-level function; it makes
// the params resource with the layout available.
static void InitParamsResources() { Q_INIT_RESOURCE(params); }

namespace {

// ColCount, here 5, sizes both the grid and the per-row text array in FillGrid.
enum Column { ColName, ColExpl, ColValue, ColFactory, ColSection, ColCount };

// The auto-read check box is kept in the settings as "1" or "0" under this section and ident.
const QString kAutoReadSection = QStringLiteral("FormParams-Params");
const QString kAutoReadIdent = QStringLiteral("AutoRead");

// A Qt widget that fills a placeholder panel of the layout.
template <class W>
W *FillPanel(TPanel *panel, W *widget)
{
    // Without its placeholder panel the widget is deleted and null returned; every caller checks
    // the pointer.
    if (!panel) {
        delete widget;
        return nullptr;
    }
    // The layout is parented to the panel, and adding the widget reparents it, so the panel owns
    // it.
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    widget->setFont(panel->font()); // the window's large font, also where a style sheet is set
    return widget;
}

void SetupTouchList(QListWidget *list)
{
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSpacing(2);
    list->setStyleSheet(QStringLiteral("QListWidget::item { min-height: 36px; }"));
}

} // namespace

// Finds a named layout component and casts it; the result is null when the component is missing or
// of another type.
template <class T>
T *TFormParams::Part(const char *name) const
{
    return qobject_cast<T *>(FindComponent(this, QString::fromLatin1(name)));
}

TFormParams::TFormParams(TParams *set, QObject *owner) : TForm(owner), set_(set)
{
    InitParamsResources();
    // The name includes the set's FormName, so each set's window has a name of its own.
    SetName(QStringLiteral("FormParam") + set_->FormName());
    QString error;
    // A layout that fails to load is only warned about; Part lookups then return null and the
    // window is built without those parts.
    if (!LoadLayoutFile(QStringLiteral(":/params/formparams.lay"), &error))
        qWarning("FormParams layout: %s", qPrintable(error));
    SetCaption(tr("Params -") + set_->FormName() + (set_->Model().isEmpty() ? QString() : QStringLiteral(" - ") + set_->Model()));
    // caFree: the window is freed when it is closed.
    connect(this, &TForm::OnClose, this, [](QObject *, int &action) { action = caFree; });

    grid_ = FillPanel(Part<TPanel>("PanelGrid"), new QTableWidget);
    if (grid_) {
        grid_->setColumnCount(ColCount);
        grid_->setHorizontalHeaderLabels({tr("Name"), tr("Parameter"), tr("Value"), QString(), tr("Ini section")});
        grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid_->setSelectionMode(QAbstractItemView::SingleSelection);
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid_->verticalHeader()->hide();
        grid_->verticalHeader()->setDefaultSectionSize(40);
        grid_->setWordWrap(false);
        QHeaderView *h = grid_->horizontalHeader();
        for (int c = 0; c < ColCount; ++c)
            h->setSectionResizeMode(c, c == ColExpl ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
        // Moves made by the code itself happen under showing_ and do not reselect the row.
        connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row) {
            if (!showing_)
                SelectRow(row);
        });
    }
    // Touch: scroll bars and the bar's handle wide enough for a finger.
    setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 28px; } QScrollBar:horizontal { height: 28px; }"));
    track_ = FillPanel(Part<TPanel>("PanelTrack"), new QSlider(Qt::Vertical));
    if (track_) {
        track_->setInvertedAppearance(false); // up is larger
        track_->setStyleSheet(QStringLiteral(
            "QSlider::groove:vertical { width: 12px; background: #c8c8c8; border-radius: 4px; }"
            "QSlider::sub-page:vertical { background: #c8c8c8; border-radius: 4px; }"
            "QSlider::add-page:vertical { background: #3d8ee0; border-radius: 4px; }"
            "QSlider::handle:vertical { height: 36px; margin: 0 -22px; background: #f4f4f4;"
            " border: 2px solid #505050; border-radius: 6px; }"));
        track_->setMinimumWidth(64);
        // Dragging the slider sets the edited value through the editor; it is ignored while
        // ShowEditor is setting the slider itself.
        connect(track_, &QSlider::valueChanged, this, [this](int position) {
            if (showing_)
                return;
            editor_.SetTrackPosition(position);
            ShowEditor();
        });
    }
    list_ = FillPanel(Part<TPanel>("PanelList"), new QListWidget);
    if (list_) {
        SetupTouchList(list_);
        connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
            if (showing_)
                return;
            // Choosing a list line makes it the edited value.
            editor_.ChooseListLine(row);
            ShowEditor();
        });
    }
    bits_ = FillPanel(Part<TPanel>("PanelBits"), new QTreeWidget);
    if (bits_) {
        // Bit name and state in columns of their own: tabs in a list do not line up.
        bits_->setColumnCount(2);
        bits_->setHeaderHidden(true);
        bits_->setRootIsDecorated(false);
        bits_->setSelectionMode(QAbstractItemView::SingleSelection);
        bits_->setStyleSheet(QStringLiteral("QTreeWidget::item { min-height: 36px; }"));
        bits_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        bits_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        bits_->header()->setStretchLastSection(false);
        // A double click toggles the bit, like the Inv button.
        connect(bits_, &QTreeWidget::itemDoubleClicked, this, [this] { ButtonInvClick(nullptr); });
    }
    if (auto *value = Part<TqParam>("ParamValue")) {
        value->Ini()->SetIniName(QStringLiteral("-")); // the window's field, not a setting
        value->SetValueColor(clWhite);
    }

    // A single shot: each restart of the timer postpones opening the editor; autoRead_ below
    // repeats every 500 ms.
    editorDelay_.setSingleShot(true);
    editorDelay_.setInterval(500);
    connect(&editorDelay_, &QTimer::timeout, this, &TFormParams::OpenEditor);
    autoRead_.setInterval(500);
    connect(&autoRead_, &QTimer::timeout, this, &TFormParams::AutoRead);
    if (auto *autoRead = Part<TCheckBox>("CheckBoxAutoRead")) {
        // Under showing_, CheckBoxAutoReadClick returns early, so loading the state does not write
        // it back.
        showing_ = true;
        // Only "1" means on; a missing or other value leaves auto-read off.
        autoRead->SetChecked(IniReadOrder().ReadString(QString(), kAutoReadSection, kAutoReadIdent) == QLatin1String("1"));
        showing_ = false;
        if (autoRead->Checked())
            autoRead_.start();
    }

    // Without a parameter list, typeFile_ stays null, and null is what the editor receives.
    if (TParamList *list = set_->Params()) {
        typeFile_ = std::make_unique<TIniFile>();
        const QString typePath = list->TypeFilePath();
        // When the type file fails to load it is loaded from empty text instead.
        if (!typePath.isEmpty() && !typeFile_->LoadFromFile(typePath))
            typeFile_->LoadFromText(QString());
    }
    FillGrid();
    if (!rows_.isEmpty()) {
        // The first row opens at once: SelectRow starts the delay, and OpenEditor stops it.
        SelectRow(0);
        OpenEditor();
    } else {
        // With no rows the editor has no parameter, and the None page hides the page control.
        ShowEditor();
    }
}

TFormParams::~TFormParams()
{
    // The timers stop before the components are destroyed, so their slots cannot run against
    // deleted parts.
    editorDelay_.stop();
    autoRead_.stop();
    DestroyComponents();
}

void TFormParams::FillGrid()
{
    TParamList *list = set_->Params();
    // rows_ maps grid rows to parameter indexes in the list; ParamIndex turns a row back into that
    // index.
    rows_ = list ? TParamEditor::Rows(*list) : QList<int>();
    if (!grid_)
        return;
    // Filling moves the current cell; showing_ keeps that from selecting rows.
    showing_ = true;
    grid_->setRowCount(int(rows_.size()));
    for (int row = 0; row < rows_.size(); ++row) {
        const TParamValue *p = list->Param(rows_[row]);
        // The Value and factory columns start blank and are filled by ShowRow.
        const QString texts[ColCount] = {p->CName(), p->Expl(), QString(), QString(), p->Name()};
        for (int c = 0; c < ColCount; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            if (c == ColValue)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid_->setItem(row, c, item);
        }
        ShowRow(row);
    }
    showing_ = false;
}

void TFormParams::ShowRow(int row)
{
    const TParamValue *p = set_->Params() ? set_->Params()->Param(ParamIndex(row)) : nullptr;
    if (!grid_ || !p)
        return;
    grid_->item(row, ColValue)->setText(p->AsString());
    // "<=" marks a value that differs from its factory value.
    grid_->item(row, ColFactory)->setText(p->IsFactoryValue() ? QString() : QStringLiteral("<="));
}

void TFormParams::SelectRow(int row)
{
    TParamList *list = set_->Params();
    TParamValue *p = list ? list->Param(ParamIndex(row)) : nullptr;
    if (!p)
        return;
    // The grid moves only when needed, under showing_, so that the move does not call SelectRow
    // again.
    if (grid_ && grid_->currentRow() != row) {
        showing_ = true;
        grid_->setCurrentCell(row, ColName);
        showing_ = false;
    }
    if (auto *title = Part<TLabel>("LabelParam"))
        title->SetCaption(p->CName() + QStringLiteral(": ") + p->Expl());
    // Three row changes within 500 ms open only the last row's parameter.
    editorDelay_.start();
}

void TFormParams::OpenEditor()
{
    editorDelay_.stop();
    TParamList *list = set_->Params();
    // Without a grid, row 0 is opened.
    const int row = grid_ ? grid_->currentRow() : 0;
    editor_.Open(list ? list->Param(ParamIndex(row)) : nullptr, typeFile_.get());
    ShowEditor();
}

void TFormParams::ShowEditor()
{
    showing_ = true;
    const TParamValue *p = editor_.Param();
    if (auto *title = Part<TLabel>("LabelParam"))
        title->SetCaption(editor_.Title());
    if (auto *header = Part<TLabel>("LabelHeader"))
        header->SetCaption(editor_.Header());
    auto *pages = Part<TPageControl>("PageEditor");
    const char *sheet = nullptr;
    // The None page leaves sheet null, which hides the whole page control.
    switch (editor_.GetPage()) {
    case TParamEditor::Page::Double: sheet = "SheetDouble"; break;
    case TParamEditor::Page::List: sheet = "SheetList"; break;
    case TParamEditor::Page::Bit: sheet = "SheetBit"; break;
    case TParamEditor::Page::None: break;
    }
    if (pages) {
        pages->SetVisible(sheet != nullptr);
        if (sheet)
            pages->SetActivePage(Part<TTabSheet>(sheet));
    }

    if (editor_.GetPage() == TParamEditor::Page::Double) {
        if (auto *value = Part<TqParam>("ParamValue")) {
            value->SetDesim(p->Des());
            value->SetMinValue(editor_.Min());
            value->SetMaxValue(editor_.Max());
            value->SetPrompt(editor_.Title());
            value->ShowValue(editor_.Edited());
            value->SetEnabled(!editor_.ReadOnly());
        }
        if (auto *unit = Part<TLabel>("LabelUnit"))
            unit->SetCaption(editor_.Unit());
        if (auto *range = Part<TLabel>("LabelRange"))
            range->SetCaption(editor_.RangeLabel());
        if (auto *factory = Part<TLabel>("LabelFactory"))
            factory->SetCaption(editor_.FactoryLabel());
        if (auto *error = Part<TLabel>("LabelRangeError"))
            error->SetCaption(editor_.RangeError());
        const bool track = editor_.TrackVisible();
        for (const char *name : {"LabelTrackMin", "LabelTrackMax"})
            if (auto *label = Part<TLabel>(name))
                label->SetVisible(track);
        if (auto *min = Part<TLabel>("LabelTrackMin"))
            min->SetCaption(editor_.TrackMinLabel());
        if (auto *max = Part<TLabel>("LabelTrackMax"))
            max->SetCaption(editor_.TrackMaxLabel());
        if (auto *panel = Part<TPanel>("PanelTrack"))
            panel->SetVisible(track);
        // The slider is set up only when the editor shows it; its steps come from the editor.
        if (track_ && track) {
            track_->setRange(editor_.TrackMin(), editor_.TrackMax());
            track_->setSingleStep(editor_.Steps().small);
            track_->setPageStep(editor_.Steps().page);
            track_->setTickInterval(editor_.Steps().page);
            track_->setValue(editor_.TrackPosition());
            track_->setEnabled(!editor_.ReadOnly());
        }
    } else if (editor_.GetPage() == TParamEditor::Page::List && list_) {
        const QStringList lines = editor_.ListLines();
        // The list is rebuilt only when its count or first line differ, so reshowing the same
        // parameter keeps the list as it is.
        if (list_->count() != lines.size() || (list_->count() && list_->item(0)->text() != lines.first())) {
            list_->clear();
            list_->addItems(lines);
        }
        list_->setCurrentRow(editor_.ListIndex());
        list_->setEnabled(!editor_.ReadOnly());
        if (auto *choice = Part<TPanel>("LabelChoice"))
            choice->SetCaption(editor_.ListChoiceText());
    } else if (editor_.GetPage() == TParamEditor::Page::Bit && bits_) {
        // clear() loses the current bit, so its index, or 0 when none, is kept and reselected if
        // that row still exists.
        const int current = std::max(0, bits_->indexOfTopLevelItem(bits_->currentItem()));
        bits_->clear();
        for (const QString &line : editor_.BitLines())
            bits_->addTopLevelItem(new QTreeWidgetItem(QStringList{line.section(QLatin1Char('\t'), 0, 0),
                                                                   line.section(QLatin1Char('\t'), 1)}));
        if (QTreeWidgetItem *item = bits_->topLevelItem(current))
            bits_->setCurrentItem(item);
        if (auto *inv = Part<TButton>("ButtonInv"))
            inv->SetVisible(!editor_.ReadOnly());
    }

    // Write and Reset show for a writable, not read-only parameter; Read shows only for a
    // non-writable one; auto-read shows whenever Write is hidden.
    const bool writable = editor_.WriteVisible();
    if (auto *write = Part<TButton>("ButtonWrite")) {
        write->SetVisible(writable && !editor_.ReadOnly());
        write->SetEnabled(editor_.CanWrite());
    }
    if (auto *reset = Part<TButton>("ButtonReset")) {
        reset->SetVisible(writable && !editor_.ReadOnly());
        reset->SetEnabled(editor_.CanReset());
    }
    const bool writeShown = Part<TButton>("ButtonWrite") && Part<TButton>("ButtonWrite")->Visible();
    if (auto *read = Part<TButton>("ButtonRead"))
        read->SetVisible(p && !writable);
    if (auto *autoRead = Part<TCheckBox>("CheckBoxAutoRead"))
        autoRead->SetVisible(p && !writeShown);
    showing_ = false;
}

void TFormParams::ShowResult(const QString &message)
{
    if (auto *result = Part<TPanel>("LabelResult"))
        result->SetCaption(message);
}

QString TFormParams::ResultText() const
{
    auto *result = Part<TPanel>("LabelResult");
    return result ? result->Caption() : QString();
}

void TFormParams::EditNameChange(QObject *Sender)
{
    auto *edit = qobject_cast<TEdit *>(Sender);
    TParamList *list = set_->Params();
    if (!edit || !list || !grid_)
        return;
    QStringList names;
    for (int index : rows_)
        names << list->Name(index);
    // FindRow gets the names in grid order, the current row and the typed text; a different
    // matching row is selected.
    const int row = FindRow(names, grid_->currentRow(), edit->Text());
    if (row >= 0 && row != grid_->currentRow())
        SelectRow(row);
}

void TFormParams::ButtonWriteClick(QObject *)
{
    // Each button shows the editor's result message, then refreshes the grid row and the editor,
    // because the value may have changed.
    ShowResult(editor_.Write());
    if (grid_)
        ShowRow(grid_->currentRow());
    ShowEditor();
}

void TFormParams::ButtonResetClick(QObject *)
{
    ShowResult(editor_.Reset());
    if (grid_)
        ShowRow(grid_->currentRow());
    ShowEditor();
}

void TFormParams::ButtonReadClick(QObject *)
{
    ShowResult(editor_.Read());
    if (grid_)
        ShowRow(grid_->currentRow());
    ShowEditor();
}

void TFormParams::CheckBoxAutoReadClick(QObject *Sender)
{
    auto *box = qobject_cast<TCheckBox *>(Sender);
    if (showing_ || !box)
        return;
    // Saved so that the next window opens with the same choice.
    IniReadOrder().WriteString(QString(), kAutoReadSection, kAutoReadIdent,
                               box->Checked() ? QStringLiteral("1") : QStringLiteral("0"));
    if (box->Checked())
        autoRead_.start();
    else
        autoRead_.stop();
}

void TFormParams::AutoRead()
{
    auto *box = Part<TCheckBox>("CheckBoxAutoRead");
    TParamValue *p = editor_.Param();
    // The timer keeps firing, but no read happens while the box is unchecked or hidden or no
    // parameter is open.
    if (!box || !box->Checked() || !box->Visible() || !p)
        return;
    const double before = p->Value();
    QString message;
    p->Read(message);
    // The editor is reloaded and redrawn only when the read changed the value.
    if (p->Value() != before) {
        editor_.Reload();
        if (grid_)
            ShowRow(grid_->currentRow());
        ShowEditor();
    }
}

void TFormParams::ButtonRefreshAllClick(QObject *)
{
    QString message;
    if (TParamList *list = set_->Params())
        list->ReadAll(message);
    // The message is shown even when empty, which clears an older result.
    ShowResult(message);
    for (int row = 0; row < rows_.size(); ++row)
        ShowRow(row);
    editor_.Reload();
    ShowEditor();
}

void TFormParams::ButtonSaveAllClick(QObject *)
{
    QString message;
    if (TParamList *list = set_->Params())
        list->SaveAll(message);
    // An empty message from SaveAll is reported as "Saved".
    ShowResult(message.isEmpty() ? tr("Saved") : message);
}

void TFormParams::ButtonWriteAllClick(QObject *)
{
    QString message;
    if (TParamList *list = set_->Params())
        list->WriteAllValues(message);
    ShowResult(message);
    // Only the grid rows are refreshed; the open editor is not reloaded.
    for (int row = 0; row < rows_.size(); ++row)
        ShowRow(row);
}

void TFormParams::ButtonDoneClick(QObject *) { Close(); }

void TFormParams::ButtonInvClick(QObject *)
{
    // Nothing is redrawn when no bit is current or the editor refuses the toggle.
    if (!bits_ || !editor_.ToggleBit(bits_->indexOfTopLevelItem(bits_->currentItem())))
        return;
    ShowEditor();
}

void TFormParams::ParamValueAfterSet(QObject *, double &val, bool &)
{
    // A value typed in the field becomes the edited value; it reaches the parameter only through
    // Write.
    editor_.SetEdited(val);
    ShowEditor();
}
