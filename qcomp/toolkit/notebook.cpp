/*
 * Stacks TPage children inside the notebook and shows only the page at index_. Every page is sized
 * to the notebook's whole area whenever a page is shown, added or removed, and on resize. Pages
 * join through InsertControl and leave through RemovePage, which a page's destructor calls. A page
 * index set before its pages exist is held in pendingIndex_ and applied when pages are inserted.
 */
#include "notebook.h"

TNotebook::TNotebook(QObject *owner) : TControl(owner) { resize(150, 150); }

TNotebook::~TNotebook()
{
    DestroyComponents();
    // Surviving pages lose their link, so their destructors skip RemovePage.
    for (const auto &p : pages_)
        if (p)
            p->notebook_ = nullptr;
}

TPage *TNotebook::Pages(int index) const
{
    return index >= 0 && index < pages_.size() ? pages_.at(index).data() : nullptr;
}

void TNotebook::SetPageIndex(int index)
{
    if (index < 0 || index >= pages_.size()) {
        // A layout may name the page before its pages are read.
        if (pages_.isEmpty() || index >= pages_.size())
            pendingIndex_ = index;
        return;
    }
    pendingIndex_ = -1;
    // No change means no OnPageChanged.
    if (index == index_)
        return;
    index_ = index;
    ShowActive();
    emit OnPageChanged(this);
}

QString TNotebook::ActivePage() const
{
    const TPage *p = Pages(index_);
    return p ? p->Caption() : QString();
}

void TNotebook::SetActivePage(const QString &caption) { SetPageIndex(IndexOfPage(caption)); }

int TNotebook::IndexOfPage(const QString &caption) const
{
    // Case-insensitive, and the first match wins.
    for (int i = 0; i < pages_.size(); ++i)
        if (pages_.at(i) && pages_.at(i)->Caption().compare(caption, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TNotebook::InsertControl(TControl *child)
{
    auto *page = qobject_cast<TPage *>(child);
    if (!page) {
        TControl::InsertControl(child);
        return;
    }
    if (page->notebook_ && page->notebook_ != this)
        page->notebook_->RemovePage(page);
    page->notebook_ = this;
    page->setParent(this);
    if (!pages_.contains(page))
        pages_.append(page);
    if (pendingIndex_ >= 0 && pendingIndex_ < pages_.size()) {
        index_ = pendingIndex_;
        pendingIndex_ = -1;
    }
    ShowActive();
}

void TNotebook::RemovePage(TPage *page)
{
    pages_.removeAll(page);
    page->notebook_ = nullptr;
    if (index_ >= pages_.size())
        index_ = std::max<int>(0, int(pages_.size()) - 1);
    ShowActive();
}

void TNotebook::ShowActive()
{
    for (int i = 0; i < pages_.size(); ++i)
        if (TPage *p = pages_.at(i).data()) {
            p->setGeometry(0, 0, width(), height());
            // The qualified call reaches QWidget::setVisible, whatever TControl overrides.
            p->QWidget::setVisible(i == index_);
            if (i == index_)
                p->raise();
        }
}

void TNotebook::resizeEvent(QResizeEvent *event)
{
    TControl::resizeEvent(event);
    ShowActive();
}

TPage::TPage(QObject *owner) : TControl(owner) {}

TPage::~TPage()
{
    DestroyComponents();
    if (notebook_)
        notebook_->RemovePage(this);
}
