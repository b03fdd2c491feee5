/*
 * Keeps an ordered list of TTabSheet pages, one of them active, with a QTabBar that shows a tab
 * for each page whose TabVisible is set. UpdateTabs rebuilds the bar from the list, ShowActive
 * shows only the active page, and Layout places the bar on top or on the left with the pages in
 * the rest of the area. A tab click passes through OnChanging, which may veto it, before
 * SetActivePage, which emits the pages' OnHide and OnShow.
 */
#include "pagecontrol.h"

#include <QTabBar>

TPageControl::TPageControl(QObject *owner) : TControl(owner), bar_(new QTabBar(this))
{
    resize(289, 193);
    bar_->setDrawBase(true);
    bar_->setExpanding(false);
    connect(bar_, &QTabBar::currentChanged, this, [this](int tab) {
        // updating_ makes the lambda ignore the current-tab changes that UpdateTabs itself causes
        // while it rebuilds the bar.
        if (updating_ || tab < 0)
            return;
        // The tab stores its page's list index, because hidden tabs make tab numbers differ from
        // page numbers.
        TTabSheet *page = pages_.value(bar_->tabData(tab).toInt()).data();
        if (!page || page == active_)
            return;
        bool allow = true;
        emit OnChanging(this, allow);
        if (!allow) {
            // After a veto the bar still shows the clicked tab, so it is rebuilt to select the
            // active page again.
            UpdateTabs();
            return;
        }
        SetActivePage(page);
        emit OnChange(this);
    });
}

TPageControl::~TPageControl()
{
    DestroyComponents();
    for (const auto &p : pages_)
        if (p)
            p->pageControl_ = nullptr;
}

TTabSheet *TPageControl::Pages(int index) const
{
    return index >= 0 && index < pages_.size() ? pages_.at(index).data() : nullptr;
}

TTabSheet *TPageControl::ActivePage() const { return active_.data(); }
QObject *TPageControl::ActivePageObject() const { return active_.data(); }
void TPageControl::SetActivePageObject(QObject *page) { SetActivePage(qobject_cast<TTabSheet *>(page)); }

void TPageControl::SetActivePage(TTabSheet *page)
{
    // A page of another control, or one not inserted yet, is ignored; null clears the active page.
    if (page && page->pageControl_ != this)
        return;
    TTabSheet *old = active_.data();
    if (old == page)
        return;
    active_ = page;
    ShowActive();
    UpdateTabs();
    // The switch is complete before OnHide and OnShow run, so their handlers already see the new
    // active page.
    if (old)
        emit old->OnHide(old);
    if (page)
        emit page->OnShow(page);
}

int TPageControl::ActivePageIndex() const { return active_ ? int(pages_.indexOf(active_)) : -1; }
void TPageControl::SetActivePageIndex(int index) { SetActivePage(Pages(index)); }

int TPageControl::TabIndex() const
{
    if (!active_ || !active_->TabVisible())
        return -1;
    // With pages A, hidden B and active C, TabIndex is 1 while ActivePageIndex is 2.
    int tab = 0;
    for (const auto &p : pages_) {
        if (p == active_)
            return tab;
        if (p && p->TabVisible())
            ++tab;
    }
    return -1;
}

void TPageControl::SetTabHeight(int v)
{
    tabHeight_ = v;
    Layout();
}

void TPageControl::SetTabWidth(int v)
{
    tabWidth_ = v;
    Layout();
}

void TPageControl::SetTabPosition(TTabPosition p)
{
    tabPosition_ = p;
    // Only tpLeft turns the tabs; tpBottom and tpRight are laid out like tpTop.
    bar_->setShape(p == tpLeft ? QTabBar::RoundedWest : QTabBar::RoundedNorth);
    Layout();
}

void TPageControl::InsertControl(TControl *child)
{
    auto *page = qobject_cast<TTabSheet *>(child);
    if (!page) {
        TControl::InsertControl(child);
        return;
    }
    if (page->pageControl_ && page->pageControl_ != this)
        page->pageControl_->RemovePage(page);
    page->pageControl_ = this;
    page->setParent(this);
    if (!pages_.contains(page)) {
        // A PageIndex set before the sheet joined places it there if the list is long enough;
        // otherwise it goes at the end.
        const int at = page->pendingIndex_;
        if (at >= 0 && at < pages_.size())
            pages_.insert(at, page);
        else
            pages_.append(page);
    }
    // The first page inserted becomes active without OnShow.
    if (!active_)
        active_ = page;
    ShowActive();
    UpdateTabs();
}

void TPageControl::RemovePage(TTabSheet *page)
{
    pages_.removeAll(page);
    // Falls back to the first page, without OnHide or OnShow.
    if (active_ == page)
        active_ = pages_.isEmpty() ? nullptr : pages_.first().data();
    page->pageControl_ = nullptr;
    ShowActive();
    UpdateTabs();
}

void TPageControl::UpdateTabs()
{
    updating_ = true;
    while (bar_->count() > 0)
        bar_->removeTab(0);
    for (int i = 0; i < pages_.size(); ++i) {
        TTabSheet *p = pages_.at(i).data();
        if (!p || !p->TabVisible())
            continue;
        const int tab = bar_->addTab(QString(p->Caption()).remove(QLatin1Char('&')));
        bar_->setTabData(tab, i);
        if (p == active_)
            bar_->setCurrentIndex(tab);
    }
    if (!active_ || !active_->TabVisible())
        bar_->setCurrentIndex(-1);
    updating_ = false;
    Layout();
}

void TPageControl::ShowActive()
{
    for (const auto &p : pages_)
        if (p)
            p->QWidget::setVisible(p == active_);
    Layout();
}

void TPageControl::Layout()
{
    bar_->setVisible(bar_->count() > 0);
    if (tabPosition_ == tpLeft) {
        // A column of tabs: TabHeight is the column's width, as a side tab stands turned.
        const int tw = tabHeight_ > 0 ? tabHeight_ : bar_->sizeHint().width();
        bar_->setGeometry(0, 0, tw, height());
        // Without tabs the bar is hidden and the pages take its space.
        const int left = bar_->count() > 0 ? tw : 0;
        for (const auto &p : pages_)
            if (p)
                p->setGeometry(left + 4, 4, std::max(0, width() - left - 8), std::max(0, height() - 8));
        return;
    }
    // A 289 by 193 control with a 24-pixel bar gives each page (4, 28) and 281 by 161, a 4-pixel
    // margin inside the area below the bar.
    const int th = tabHeight_ > 0 ? tabHeight_ : bar_->sizeHint().height();
    bar_->setGeometry(0, 0, width(), th);
    const int top = bar_->count() > 0 ? th : 0;
    for (const auto &p : pages_)
        if (p)
            p->setGeometry(4, top + 4, std::max(0, width() - 8), std::max(0, height() - top - 8));
}

void TPageControl::resizeEvent(QResizeEvent *event)
{
    TControl::resizeEvent(event);
    Layout();
}

TTabSheet::TTabSheet(QObject *owner) : TControl(owner) {}

TTabSheet::~TTabSheet()
{
    DestroyComponents();
    if (pageControl_)
        pageControl_->RemovePage(this);
}

void TTabSheet::SetTabVisible(bool v)
{
    tabVisible_ = v;
    if (pageControl_)
        pageControl_->UpdateTabs();
}

int TTabSheet::PageIndex() const
{
    if (!pageControl_)
        return pendingIndex_;
    for (int i = 0; i < pageControl_->PageCount(); ++i)
        if (pageControl_->Pages(i) == this)
            return i;
    return -1;
}

void TTabSheet::SetPageIndex(int index)
{
    pendingIndex_ = index;
    if (!pageControl_)
        return;
    TPageControl *pc = pageControl_;
    pc->pages_.removeAll(this);
    // The index is clamped: 10 among three other pages puts the sheet last, at 3.
    pc->pages_.insert(std::clamp<qsizetype>(index, 0, pc->pages_.size()), this);
    pc->UpdateTabs();
}

void TTabSheet::CaptionChanged()
{
    if (pageControl_)
        pageControl_->UpdateTabs();
}
