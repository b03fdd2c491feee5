// TNotebook with its TPage pages: pages on top of one another without tabs; one page shows at
// a time and fills the notebook. Windows use it for overlays and for state pages that change
// as the line works. A page is found by index or by its caption ("ActivePage").
#pragma once

#include <QList>
#include <QPointer>

#include "control.h"

class TPage;

class TNotebook : public TControl
{
    Q_OBJECT
    Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex)
    Q_PROPERTY(QString ActivePage READ ActivePage WRITE SetActivePage)

public:
    explicit TNotebook(QObject *owner = nullptr);
    ~TNotebook() override;

    int PageCount() const { return int(pages_.size()); }
    TPage *Pages(int index) const;
    int PageIndex() const { return index_; }
    // Shows page `index`; an index outside the pages is ignored.
    void SetPageIndex(int index);
    // The caption of the shown page; setting a caption that no page has is ignored.
    QString ActivePage() const;
    void SetActivePage(const QString &caption);
    int IndexOfPage(const QString &caption) const;

    void InsertControl(TControl *child) override;
    void RemovePage(TPage *page);

signals:
    void OnPageChanged(QObject *Sender);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ShowActive();

    QList<QPointer<TPage>> pages_;
    int index_ = 0;
    int pendingIndex_ = -1;
};

class TPage : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TPage(QObject *owner = nullptr);
    ~TPage() override;
    TNotebook *Notebook() const { return notebook_; }

private:
    friend class TNotebook;
    QPointer<TNotebook> notebook_;
};
