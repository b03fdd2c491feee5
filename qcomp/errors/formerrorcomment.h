// TFormErrorComment: the comment dialog ("Comment"). The operator writes a comment or takes an
// earlier one; Delete removes an earlier one from the list.
#pragma once

#include "toolkit/form.h"
#include "toolkit/prompt.h"

class TComboBox;

class TFormErrorComment : public TForm
{
    Q_OBJECT

public:
    explicit TFormErrorComment(QObject *owner = nullptr);

    // A "comment" request: values "comments" (the earlier ones). The answer's value holds
    // "text" (the comment given) and "comments" (the list after deletions).
    TPromptAnswer Answer(const TPromptRequest &request);
    TComboBox *Combo() const;

public slots:
    void ButtonDeleteClick(QObject *Sender);
};

// Asks for a comment through the prompt service (GUI thread). A given comment is reported
// under "co" and, when new, put at the top of "Comments.txt"; deletions made in the dialog are
// written with OK. True when a comment was given.
bool AskComment();
