#pragma once
// What the password reset says, in the two languages of the program: the message
// and the page speak the language of the account's profile.

#include <string>

#include <QString>

namespace tallowick::cloud {

enum class Language { English, French };

// The profile's "lang": "fr" is French, anything else (or none) English.
Language languageOf(const std::string& code);

struct ResetTexts {
    const char* htmlLang;
    QString mailSubject;
    QString mailBody; // %1: the link
    QString formTitle;
    QString newPassword;
    QString save;
    QString weakPassword;
    QString doneTitle;
    QString doneText;
    QString expiredTitle;
    QString expiredText;
    QString busyTitle;
    QString busyText;
};

const ResetTexts& resetTexts(Language language);

} // namespace tallowick::cloud
