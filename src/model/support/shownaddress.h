#pragma once

#include <QString>

class QUrl;

// Addresses as reports, errors and logs may show them: the password of an
// address ("ftp://shop:secret@host/") is shown as "***"
// ("ftp://shop:***@host/"), so that a log, a progress text or an error that
// quotes an address never hands its password on. Any thread may call it.
class ShownAddress final
{
public:
    // The text with the password of every address in it masked; addresses
    // are told by their scheme ("http://", "ftp://"...).
    static QString Masked(const QString &text);
    // One address as the user typed it, with or without its scheme
    // ("user:secret@shop.example/" is read as an http address).
    static QString Address(const QString &address);
    // A parsed address, its password (whatever characters it holds) masked.
    static QString Of(const QUrl &url);
    // True when the address, with or without its scheme, carries a password.
    static bool HasPassword(const QString &address);
};
