/*
 * Holds the fixed table of start-up window steps and the application object that owns the windows
 * made from it. CreateRegistryWindow turns one step into a window: the class registry creates the
 * step's class with the application object as owner. The window then gets the step's name and
 * caption, and its layout when the resources hold one. FindWindow later finds it by name among the
 * application object's owned components.
 */
#include "windowregistry.h"

#include <QFile>
#include <QPointer>

#include "toolkit/classregistry.h"
#include "toolkit/form.h"

namespace {

// The entries are numbered 1 to 27 in table order. Each one names the class to create together
// with the window's name and caption.
const QList<TWindowStep> kSteps = {
    {1, "", "FormQ7100Tausta", "TFormQ7100Tausta", " "},
    {2, "", "FormUsers", "TFormUsers", "Users"},
    {3, "", "FormStatus", "TFormStatus", "FormStatus"},
    {4, "", "FormColor", "TFormColor", "Color edit"},
    {5, "", "FormVisible", "TFormVisible", "Visible"},
    {6, "", "FormBack", "TFormBack", "Q7100"},
    {7, "FormNumerot", "FormNumerotTR", "TFormNumerotTR", "Input"},
    {8, "TM", "TM", "TTM", "Translation manager"},
    {9, "FormIO", "FormIO", "TFormIO", "Input/Output"},
    {10, "Press", "Press", "TPress", "Press parameters"},
    {11, "FormSelWind", "FormSelWind", "TFormSelWind", "Select Window"},
    {12, "Control", "Ohjaus", "TOhjaus", "Control"},
    {13, "FormSelectRoll", "FormSelectRoll", "TFormSelectRoll", "Select roll"},
    {14, "FSimu", "FSimu", "TFSimu", "Ilvo 7100 Simulator"},
    {15, "FormSimuParams", "FormSimuParams", "TFormSimuParams", "Simu Parameters"},
    {16, "FormMaterial", "FormMaterial", "TFormMaterial", "Select material and color"},
    {17, "ParkYas", "ParkYas", "TParkYas", "ParkYas"},
    {18, "ParkYasTime", "ParkYasTime", "TParkYasTime", "ParkTime"},
    {19, "FormCarry", "FormCarry", "TFormCarry", "Carry parameters"},
    {20, "FormOrder", "FormOrderText", "TFormOrderText", "Orders"},
    {21, "DataM", "DataM", "TDataM", ""},
    {22, "FormCommunicate", "FormCommunicate", "TFormCommunicate", "Communication with extrenal database"},
    {23, "FormQ7100", "FormQ7100", "TFormQ7100", ""},
    {24, "FormCreasing", "FormGreasing", "TFormGreasing", "Greasing"},
    {25, "FormSpeedPicture", "FormSpeedPicture", "TFormSpeedPicture", "Speed"},
    {26, "FormProg", "FormProg", "TFormProg", "Logic Programs"},
    {27, "FormAbout", "FormAbout", "TFormAbout", "About"},
};

// A guarded pointer: once the application object is destroyed, Instance returns null and
// FindWindow finds nothing.
QPointer<TApplicationObject> gApplication;

} // namespace

const QList<TWindowStep> &WindowSteps() { return kSteps; }

TApplicationObject::TApplicationObject(QObject *owner) : TNonVisual(owner)
{
    SetName(QStringLiteral("Application"));
    // The application object constructed last becomes the instance.
    gApplication = this;
}

TApplicationObject::~TApplicationObject()
{
    // Windows go in the reverse order of their creation: later windows may use earlier ones.
    DestroyComponents();
}

TApplicationObject *TApplicationObject::Instance() { return gApplication.data(); }

QObject *CreateRegistryWindow(const TWindowStep &step, QString *error)
{
    TApplicationObject *app = TApplicationObject::Instance();
    const QString className = QString::fromLatin1(step.className);
    // The application object is passed as the owner, and it is null when no instance exists.
    QObject *window = TClassRegistry::Instance().Create(className, app);
    if (!window) {
        if (error)
            *error = QStringLiteral("No window class %1").arg(className);
        return nullptr;
    }
    // Any component gets the step's name; only forms also get a caption and a layout.
    if (TComponent *c = AsComponent(window))
        c->SetName(QString::fromLatin1(step.name));
    auto *form = qobject_cast<TForm *>(window);
    if (form)
        form->SetCaption(QString::fromUtf8(step.caption));
    // The layout path is the lowercased name under :/forms, so "FormSelWind" gives
    // ":/forms/formselwind.lay". When no such resource exists, the window simply has no layout,
    // and that is no error.
    const QString layout = QStringLiteral(":/forms/%1.lay").arg(QString::fromLatin1(step.name).toLower());
    if (form && QFile::exists(layout)) {
        QString err;
        if (!form->LoadLayoutFile(layout, &err)) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(layout, err);
            // A layout that fails to load deletes the half-built window, and the caller gets null
            // and the error text.
            delete window;
            return nullptr;
        }
    }
    return window;
}

QObject *FindWindow(const QString &name)
{
    if (!gApplication)
        return nullptr;
    // Searches only the components the application object owns, by name.
    return gApplication->FindOwned(name);
}
