/*
 * When unattended is non-zero, messages and questions go to the console as "title: text";
 * otherwise they go to the modal popups. An unattended question returns the answer the caller
 * named.
 */
#include "platform/base/reporter.h"

#include "platform/base/console.h"
#include "platform/base/popups.h"

void Reporter::message(const std::string& title, const std::string& text) const
{
    if (unattended)
        console_print(title + ": " + text + "\n");
    else
        MessagePopup(title, text);
}

int Reporter::question(const std::string& title, const std::string& text,
                       int unattended_answer) const
{
    if (!unattended)
        return ConfirmPopup(title, text);
    console_print(title + ": " + text + "\n");
    return unattended_answer;
}
