// TPageControl with its TTabSheet pages. A tab sheet whose parent is a page control becomes
// one of its pages; TabVisible hides the tab without removing the page.
#pragma once

#include <QList>
#include <QPointer>

#include "control.h"

class QTabBar;
class TTabSheet;

// Owns the tab bar as a child widget; pages_ holds the page order and active_ the shown page.
class TPageControl : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QObject *ActivePage READ ActivePageObject WRITE SetActivePageObject)
    Q_PROPERTY(int ActivePageIndex READ ActivePageIndex WRITE SetActivePageIndex)
    Q_PROPERTY(int TabIndex READ TabIndex)
    Q_PROPERTY(bool MultiLine MEMBER multiLine_)
    Q_PROPERTY(int TabHeight READ TabHeight WRITE SetTabHeight)
    Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
    Q_PROPERTY(TTabPosition TabPosition READ TabPosition WRITE SetTabPosition)
    Q_PROPERTY(TTabStyle Style MEMBER style_)

public:
    enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
    Q_ENUM(TTabPosition)
    enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };
    Q_ENUM(TTabStyle)

    explicit TPageControl(QObject *owner = nullptr);
    ~TPageControl() override;

    int PageCount() const { return int(pages_.size()); }
    TTabSheet *Pages(int index) const;
    TTabSheet *ActivePage() const;
    void SetActivePage(TTabSheet *page);
    QObject *ActivePageObject() const;
    void SetActivePageObject(QObject *page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    // Index of the active page among the visible tabs, -1 when none.
    int TabIndex() const;
    int TabHeight() const { return tabHeight_; }
    void SetTabHeight(int v);
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int v);
    // Top (the default) or left: the tabs stand in a column on the left of the pages.
    TTabPosition TabPosition() const { return tabPosition_; }
    void SetTabPosition(TTabPosition p);

    void InsertControl(TControl *child) override;
    // Takes a page out, falling back to the first remaining page if it was active; a tab sheet's
    // destructor also calls it.
    void RemovePage(TTabSheet *page);
    // Rebuilds every tab from pages_; it is public so tab sheets can call it when their caption or
    // visibility changes.
    void UpdateTabs();
    QTabBar *TabBar() const { return bar_; }

signals:
    void OnChange(QObject *Sender);
    // A slot may set AllowChange to false to keep the current page; only tab clicks emit this, not
    // SetActivePage.
    void OnChanging(QObject *Sender, bool &AllowChange);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TTabSheet;
    void Layout();
    void ShowActive();

    QTabBar *bar_;
    QList<QPointer<TTabSheet>> pages_;
    // Null when no page is active, for example after SetActivePageObject is given an object that
    // is not a tab sheet.
    QPointer<TTabSheet> active_;
    // 0 lets the bar's size hint decide the bar's height, or its column width when the tabs are on
    // the left.
    int tabHeight_ = 0;
    int tabWidth_ = 0;
    // MultiLine and Style are MEMBER properties, stored with no setter logic.
    bool multiLine_ = false;
    // True while UpdateTabs rebuilds the bar.
    bool updating_ = false;
    TTabPosition tabPosition_ = tpTop;
    TTabStyle style_ = tsTabs;
};

class TTabSheet : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)
    Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex)
    Q_PROPERTY(int ImageIndex MEMBER imageIndex_)
    Q_PROPERTY(QObject *PageControl READ PageControlObject)

public:
    explicit TTabSheet(QObject *owner = nullptr);
    ~TTabSheet() override;

    TPageControl *PageControl() const { return pageControl_; }
    QObject *PageControlObject() const { return pageControl_; }
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool v);
    int PageIndex() const;
    void SetPageIndex(int index);

signals:
    void OnShow(QObject *Sender);
    void OnHide(QObject *Sender);

protected:
    void CaptionChanged() override;

private:
    friend class TPageControl;
    QPointer<TPageControl> pageControl_;
    int imageIndex_ = -1;
    // The wanted position, used by the page control when the sheet is inserted; -1 appends the
    // sheet.
    int pendingIndex_ = -1;
    // Hides the tab only; the page stays in pages_ and may still be the active page.
    bool tabVisible_ = true;
};
