// The error log's classes in the class registry, its layouts, and the translation of their
// window texts.
#pragma once

class QObject;
class TClassRegistry;

// Called by the component library's registration (RegisterQcompClasses).
void RegisterErrorsClasses(TClassRegistry &registry);
// The layouts are resources of the static library: kept only when something calls this.
void InitErrorsResources();
// Captions and hints of a window read from its layout, in the operator's language.
void TranslateWindowTexts(QObject *window, const char *context);
