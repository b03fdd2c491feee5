/*
 * Gives the option buttons their type-specific name, caption and default or cancel role. After the
 * ordinary click, each type saves or restores all ini-bound values of its window and sets the
 * window's modal result.
 */
#include "settings/optionbutton.h"

#include "settings/iniwalk.h"
#include "toolkit/form.h"
#include "toolkit/prompt.h"

TOptionButton::TOptionButton(QObject *owner) : TButton(owner) {}

void TOptionButton::SetButtonType(TOptionButtonType type)
{
    struct Look
    {
        const char *name, *caption;
    };
    // Indexed by the enum value, so the order must match obOK, obCancel, obSave, obRestore.
    static const Look looks[] = {
        {"ButtonOK", "OK"}, {"ButtonCancel", "Cancel"}, {"ButtonSave", "&Save"}, {"ButtonRestore", "&Restore"}};
    buttonType_ = type;
    const Look &look = looks[type];
    SetName(QLatin1String(look.name)); // keeps its name when the window already has one so named
    // A designer-given caption is kept; only an empty one or one still holding "Button" gets the
    // standard text.
    if (Caption().contains(QLatin1String("Button")) || Caption().isEmpty())
        SetCaption(QLatin1String(look.caption));
    if (type == obOK)
        SetDefault(true);
    if (type == obCancel)
        SetCancel(true);
}

void TOptionButton::Click()
{
    // The ordinary click runs first, then the settings action.
    TButton::Click();
    auto *window = qobject_cast<TForm *>(OwnerWindow(this));
    if (!window)
        return;
    // OK and Cancel close a modal window; Save and Restore set mrNone so it stays open.
    switch (buttonType_) {
    case obOK:
        IniSaveAll(window);
        window->SetModalResult(mrOk);
        break;
    case obCancel:
        IniRestoreAll(window);
        window->SetModalResult(mrCancel);
        break;
    case obSave:
        IniSaveAll(window);
        window->SetModalResult(mrNone);
        break;
    case obRestore:
        IniRestoreAll(window);
        window->SetModalResult(mrNone);
        break;
    }
}
