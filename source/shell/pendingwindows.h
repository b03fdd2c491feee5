// Windows of the registry whose subsystems are not built yet. Each is a named, empty window
// with its class name and caption, so that menus already open it and the subsystem fills it in
// place: it registers its own class under the same name, and the placeholder here goes.
#pragma once

#include "toolkit/control.h"
#include "toolkit/form.h"

class TClassRegistry;

// Placeholder: visibility of optional machine functions.
class TFormVisible : public TForm
{
    Q_OBJECT
public:
    explicit TFormVisible(QObject *owner = nullptr) : TForm(owner) {}
};

// Placeholder: translation manager.
class TTM : public TForm
{
    Q_OBJECT
public:
    explicit TTM(QObject *owner = nullptr) : TForm(owner) {}
};

// Placeholder: maintenance.
class TFormGreasing : public TForm
{
    Q_OBJECT
public:
    explicit TFormGreasing(QObject *owner = nullptr) : TForm(owner) {}
};

// Placeholder: about.
class TFormAbout : public TForm
{
    Q_OBJECT
public:
    explicit TFormAbout(QObject *owner = nullptr) : TForm(owner) {}
};

// Registers the placeholders; a subsystem's own registration that runs later replaces them.
void RegisterPendingWindows(TClassRegistry &registry);
