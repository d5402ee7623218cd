#pragma once

#include "MessageService.h"

// The real boxes, over QMessageBox and QInputDialog.
class QtMessageService : public MessageService
{
protected:
    int present(const QString& text, int style, const QString& title) override;
};

class QtInputService : public InputService
{
public:
    QString ask(const QString& prompt, const QString& title, const QString& defaultText) override;
};
