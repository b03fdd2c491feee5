/*
 * Checks the component model of TForm, TPanel, TButton and TTimer: an owner frees everything it
 * owns even when a control sits on another window, a control freed by its Qt parent leaves its
 * owner's list, names are unique per owner without regard to case, and Align and Anchors place
 * controls inside their parent. QPointer is used to watch objects get deleted.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include "toolkit/button.h"
#include "toolkit/form.h"
#include "toolkit/panel.h"
#include "toolkit/timer.h"

TEST(Component, OwnerFreesWhatItOwnsWhateverTheParent)
{
    auto *form = new TForm;
    form->setObjectName("Form1");
    auto *other = new TForm;
    auto *panel = new TPanel(form);
    panel->SetName("Panel1");
    panel->SetParentControl(form);
    // Owned by form, but placed on a window it does not own.
    auto *button = new TButton(form);
    button->SetName("Button1");
    button->SetParentControl(other);
    auto *timer = new TTimer(panel);
    timer->SetName("Timer1");

    // The dotted path is looked up owner by owner without regard to case: Panel1 on the form, then
    // Timer1 on the panel.
    EXPECT_EQ(FindComponent(form, "panel1.TIMER1"), timer);
    EXPECT_EQ(FindComponent(form, "Panel1.Nothing"), nullptr);
    // The timer's owner chain runs timer, panel, form, and the form is the window reached.
    EXPECT_EQ(OwnerWindow(timer), form);

    QPointer<QObject> b(button), t(timer), p(panel);
    // Frees the button too, although its widget sits on other.
    delete form;
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(t.isNull());
    EXPECT_TRUE(p.isNull());
    EXPECT_TRUE(other->children().size() >= 1); // only its own client area is left
    delete other;
}

TEST(Component, ParentFreeingAControlRemovesItFromItsOwner)
{
    TForm form;
    auto *panel = new TPanel(&form);
    panel->SetName("Panel1");
    panel->SetParentControl(&form);
    auto *button = new TButton(&form);
    button->SetName("Button1");
    button->SetParentControl(panel);
    EXPECT_EQ(form.ComponentCount(), 2);
    delete panel; // Qt frees the button as the panel's child
    // Freeing the panel also freed the button, and both dropped out of the form's list.
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_EQ(FindComponent(&form, "Button1"), nullptr);
}

TEST(Component, NamesAreUniquePerOwnerWithoutCase)
{
    TForm form;
    auto *a = new TPanel(&form);
    auto *b = new TPanel(&form);
    EXPECT_TRUE(a->SetName("Panel1"));
    // A name differing only by case is refused and b stays unnamed.
    EXPECT_FALSE(b->SetName("PANEL1"));
    EXPECT_TRUE(b->Name().isEmpty());
    EXPECT_TRUE(a->SetName("panel1")); // renaming itself is fine
    // Moving to an owner that already has the name leaves the newcomer unnamed.
    TForm other;
    auto *c = new TPanel(&other);
    c->SetName("Panel1");
    // Changing owner clears a clashing name and removes c from the old owner's list.
    c->SetOwner(&form);
    EXPECT_TRUE(c->Name().isEmpty());
    EXPECT_EQ(c->Owner(), &form);
    EXPECT_EQ(other.ComponentCount(), 0);
}

TEST(Control, AlignAndAnchorsFollowTheParent)
{
    TForm form;
    form.SetBounds(0, 0, 400, 300);
    auto *top = new TPanel(&form);
    top->SetParentControl(&form);
    top->SetHeight(40);
    top->SetAlign(TControl::alTop);
    auto *bottom = new TPanel(&form);
    bottom->SetParentControl(&form);
    bottom->SetHeight(20);
    bottom->SetAlign(TControl::alBottom);
    auto *left = new TPanel(&form);
    left->SetParentControl(&form);
    left->SetWidth(50);
    left->SetAlign(TControl::alLeft);
    auto *client = new TPanel(&form);
    client->SetParentControl(&form);
    client->SetAlign(TControl::alClient);
    auto *anchored = new TButton(client);
    anchored->SetParentControl(client);
    anchored->SetBounds(300, 10, 40, 20);
    anchored->SetAnchors(TControl::TAnchors(TControl::akTop | TControl::akRight));

    // Top and bottom take the full width, left fills the height between them (300 - 40 - 20 =
    // 240), and client gets the rest: 400 - 50 = 350 wide.
    EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 40));
    EXPECT_EQ(bottom->geometry(), QRect(0, 280, 400, 20));
    EXPECT_EQ(left->geometry(), QRect(0, 40, 50, 240));
    EXPECT_EQ(client->geometry(), QRect(50, 40, 350, 240));

    // Widening by 100 grows the client to 450; the button's gap to the right edge was 350 - 300 -
    // 40 = 10, so its left becomes 450 - 10 - 40 = 400.
    form.SetWidth(500);
    EXPECT_EQ(client->geometry(), QRect(50, 40, 450, 240));
    EXPECT_EQ(anchored->Left(), 400); // kept its distance to the right edge

    // A hidden bottom panel gives its 20 pixels back: 240 + 20 = 260.
    bottom->SetVisible(false);
    EXPECT_EQ(client->geometry(), QRect(50, 40, 450, 260));
}
