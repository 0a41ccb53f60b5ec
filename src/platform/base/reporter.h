// Messages and yes/no questions of code that may run unattended. A remote job drives the same
// functions a user does, and nothing may then wait on a popup: while `unattended` is set a
// message becomes a standard-I/O line "title: text" and a question takes the answer its caller
// named. Cores receive a Reporter in their settings; the interface builds it from the program's
// state, so no core needs to know where that state lives.
#pragma once

#include <string>

struct Reporter {
    int unattended = 0;  // non-zero: never wait on the user

    // A modal message, or unattended the line "title: text".
    void message(const std::string& title, const std::string& text) const;
    // A Yes/No question: 1 Yes, 0 No. Unattended it prints the line "title: text" and returns
    // `unattended_answer` (No unless the caller names another), so a refusal is a value the
    // caller tests, never a wait.
    int question(const std::string& title, const std::string& text,
                 int unattended_answer = 0) const;
};
