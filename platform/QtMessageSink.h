// The program's message sink: every ShowError and AskUser box as a modal
// QMessageBox without an owner window. main installs it with SetMessageSink.
#pragma once

#include "basics/ShowError.h"

#include <QMessageBox>

#include <memory>

class QtMessageSink : public MessageSink {
public:
    int Show(const MessageBoxRequest &box) override;
};

// The box as it will be shown (caption, plain text, icon, buttons, default
// button), not yet shown.
std::unique_ptr<QMessageBox> BuildMessageBox(const MessageBoxRequest &box);

// ANSWER_* of a button of the box.
int AnswerOfButton(QMessageBox::StandardButton button);
