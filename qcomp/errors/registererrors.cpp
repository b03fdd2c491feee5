/*
 * Gives the error windows' texts to the translation tools, pulls the error library's resources
 * into the program, translates the string properties of a window and the components it owns, and
 * puts the four window and check-box classes into the class registry. The contexts in the text
 * table match those the windows pass to TranslateWindowTexts.
 */
#include "errors/registererrors.h"

#include <QCoreApplication>
#include <QVariant>

#include "errors/errcheckbox.h"
#include "errors/errors.h"
#include "errors/formerrorcomment.h"
#include "errors/formerroropt.h"
#include "toolkit/classregistry.h"
#include "toolkit/component.h"

// For the translation tools: the texts of the layouts, by window.
[[maybe_unused]] static const char *const kLayoutTexts[] = {
    QT_TRANSLATE_NOOP("TErrors", "Errors"),
    QT_TRANSLATE_NOOP("TErrors", "Show Errors"),
    QT_TRANSLATE_NOOP("TErrors", "&Clear"),
    QT_TRANSLATE_NOOP("TErrors", "&Mark"),
    QT_TRANSLATE_NOOP("TErrors", "Mark's a searchpoint"),
    QT_TRANSLATE_NOOP("TErrors", "&Options"),
    QT_TRANSLATE_NOOP("TErrors", "Comm&ent"),
    QT_TRANSLATE_NOOP("TErrors", "Clo&se"),
    QT_TRANSLATE_NOOP("TFormErrorOpt", "Error options"),
    QT_TRANSLATE_NOOP("TFormErrorOpt", "Log file"),
    QT_TRANSLATE_NOOP("TFormErrorOpt", "Show"),
    QT_TRANSLATE_NOOP("TFormErrorOpt", "Log to file"),
    QT_TRANSLATE_NOOP("TFormErrorOpt", "Extra writer"),
    QT_TRANSLATE_NOOP("TFormErrorOpt", "Error limit"),
    QT_TRANSLATE_NOOP("TFormErrorOpt", "Counted errors before the window pops up"),
    QT_TRANSLATE_NOOP("TFormErrorOpt", "Close"),
    QT_TRANSLATE_NOOP("TFormErrorComment", "Comment"),
    QT_TRANSLATE_NOOP("TFormErrorComment", "Give the comment to log"),
    QT_TRANSLATE_NOOP("TFormErrorComment", "Cancel"),
    QT_TRANSLATE_NOOP("TFormErrorComment", "&Delete"),
    QT_TRANSLATE_NOOP("TFormErrorComment", "OK"),
};

void InitErrorsResources() { Q_INIT_RESOURCE(errors); }

void TranslateWindowTexts(QObject *window, const char *context)
{
    auto translate = [context](QObject *object) {
        // Only these three properties are translated; an object that lacks one yields an invalid
        // QVariant and is skipped.
        for (const char *property : {"Caption", "Hint", "Prompt"}) {
            const QVariant v = object->property(property);
            // Empty or non-string values are left alone, and a text with no translation comes back
            // as it was.
            if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
                object->setProperty(property, QCoreApplication::translate(context, v.toString().toUtf8().constData()));
        }
    };
    translate(window);
    // A window that is not a TComponent has only its own texts translated.
    if (TComponent *root = AsComponent(window))
        for (QObject *owned : root->OwnedComponents())
            translate(owned);
}

void RegisterErrorsClasses(TClassRegistry &registry)
{
    registry.Register<TErrors>();
    registry.Register<TFormErrorOpt>();
    registry.Register<TFormErrorComment>();
    registry.Register<TqErrCheckBox>();
}
