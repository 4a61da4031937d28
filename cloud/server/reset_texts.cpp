/*
 * Maps a profile language code to Language, and holds the reset wording for English and French.
 * Each language is one ResetTexts filled by position, and resetTexts hands out a reference to it.
 */
#include "reset_texts.h"

namespace tallowick::cloud {

Language languageOf(const std::string& code) {
    // Only the exact code "fr" matches; "FR", "fr-CA" and an empty code all give English.
    return code == "fr" ? Language::French : Language::English;
}

const ResetTexts& resetTexts(Language language) {
    // Function-local statics are built once, on the first call, with thread-safe initialization.
    // The returned references stay valid for the rest of the program. The fields are filled by
    // position, so they must stay in the order ResetTexts declares them.
    static const ResetTexts english{
        "en",
        QStringLiteral("Reset your Tallowick password"),
        QStringLiteral("Someone asked to reset the password of your Tallowick account.\n\n"
                       "To choose a new password, open this link within one hour:\n\n%1\n\n"
                       "If you did not ask for this, ignore this message; your password stays as it is.\n"),
        QStringLiteral("Choose a new password"),
        QStringLiteral("New password"),
        QStringLiteral("Save password"),
        QStringLiteral("Password must be at least 6 characters."),
        QStringLiteral("Password changed"),
        QStringLiteral("Your password has been changed. Sign in with it in Tallowick."),
        QStringLiteral("This link cannot be used"),
        QStringLiteral("This reset link has expired or has already been used. Ask for a new one from the "
                       "sign-in screen."),
        QStringLiteral("Try again"),
        QStringLiteral("The service is busy. Please try again in a moment."),
    };
    static const ResetTexts french{
        "fr",
        QStringLiteral("R\u00e9initialisez votre mot de passe Tallowick"),
        QStringLiteral(
            "Quelqu'un a demand\u00e9 la r\u00e9initialisation du mot de passe de votre compte "
            "Tallowick.\n\n"
            "Pour choisir un nouveau mot de passe, ouvrez ce lien dans l'heure :\n\n%1\n\n"
            "Si vous n'\u00eates pas \u00e0 l'origine de cette demande, ignorez ce message ; votre mot "
            "de passe reste inchang\u00e9.\n"),
        QStringLiteral("Choisissez un nouveau mot de passe"),
        QStringLiteral("Nouveau mot de passe"),
        QStringLiteral("Enregistrer le mot de passe"),
        QStringLiteral("Le mot de passe doit contenir au moins 6 caract\u00e8res."),
        QStringLiteral("Mot de passe modifi\u00e9"),
        QStringLiteral(
            "Votre mot de passe a \u00e9t\u00e9 modifi\u00e9. Connectez-vous avec lui dans Tallowick."),
        QStringLiteral("Ce lien ne peut pas \u00eatre utilis\u00e9"),
        QStringLiteral(
            "Ce lien de r\u00e9initialisation a expir\u00e9 ou a d\u00e9j\u00e0 \u00e9t\u00e9 utilis\u00e9. "
            "Demandez-en un nouveau depuis l'\u00e9cran de connexion."),
        QStringLiteral("R\u00e9essayez"),
        QStringLiteral("Le service est occup\u00e9. Veuillez r\u00e9essayer dans un instant."),
    };
    // Any language other than French gets the English table.
    return language == Language::French ? french : english;
}

} // namespace tallowick::cloud
