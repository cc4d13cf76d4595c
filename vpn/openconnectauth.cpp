/*
 * Answers libopenconnect's login forms from the connection's stored user name, password and the
 * server profile's group, and decides whether to accept the gateway's certificate. processAuthForm
 * and validatePeerCert are static callbacks that get the OpenConnectConnection back through
 * privdata. For the certificate, a GnuTLS trust database is set up with custom verify and store
 * functions; its "database name" is really the address of a PinRecord, which lets those functions
 * reach the profile's pinned key digest. An unknown key is pinned as a SHA-1 digest and accepted,
 * while a key that differs from the pin is refused.
 */
#include "vpn/openconnectconnection.h"

#include "vpn/connectionlog.h"
#include "vpn/openconnectserver.h"

#include <QByteArray>
#include <QStringList>

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <openconnect.h>

#include <cstring>

namespace Travine {

namespace {

// Library texts are UTF-8.
QString text(const char *value)
{
    return QString::fromUtf8(value);
}

// What GnuTLS hands the trust-database functions as their database name.
struct PinRecord
{
    // Holds the profile whose pin is read and written during one decideOnCertificate() call.
    std::shared_ptr<OpenConnectServer> server;
};

OpenConnectServer &profileOf(const char *dbName)
{
    // The dbName pointer is the address of the PinRecord on decideOnCertificate()'s stack, so this
    // cast is valid only inside the GnuTLS calls made from there.
    return *reinterpret_cast<const PinRecord *>(dbName)->server;
}

// Verify function: -1 when the profile has no pin (algorithm 0); otherwise it hashes the offered
// public key with the pinned algorithm and gives 0 on a match or GNUTLS_E_CERTIFICATE_KEY_MISMATCH
// on a difference.
int verifyPinnedKey(const char *dbName, const char *, const char *, const gnutls_datum_t *publicKey)
{
    QByteArray pinned;
    const int algorithm = profileOf(dbName).pinnedKey(pinned);
    if (algorithm == 0)
        return -1;
    const auto digestAlgorithm = static_cast<gnutls_digest_algorithm_t>(algorithm);
    const size_t length = gnutls_hash_get_len(digestAlgorithm);
    // 64 bytes holds the longest digest GnuTLS offers; a longer length, or a stored pin whose size
    // differs from the algorithm's digest length, is refused with -1.
    unsigned char digest[64];
    if (length > sizeof(digest) || length != static_cast<size_t>(pinned.size()))
        return -1;
    if (gnutls_hash_fast(digestAlgorithm, publicKey->data, publicKey->size, digest) < 0)
        return -1;
    return std::memcmp(digest, pinned.constData(), length) == 0 ? 0 : GNUTLS_E_CERTIFICATE_KEY_MISMATCH;
}

// Store function: always pins the SHA-1 digest (20 bytes) under GNUTLS_DIG_SHA1, so the next
// verify uses SHA-1 and the lengths match.
int storePinnedKey(const char *dbName, const char *, const char *, time_t, const gnutls_datum_t *publicKey)
{
    unsigned char digest[20];
    if (gnutls_hash_fast(GNUTLS_DIG_SHA1, publicKey->data, publicKey->size, digest) < 0)
        return -1;
    profileOf(dbName).setPinnedKey(GNUTLS_DIG_SHA1,
                                   QByteArray(reinterpret_cast<const char *>(digest), sizeof(digest)));
    return 0;
}

// Decides on the gateway's DER certificate against the profile's pin.
int decideOnCertificate(const std::shared_ptr<OpenConnectServer> &server, gnutls_datum_t *certificate)
{
    gnutls_tdb_t trustDatabase = nullptr;
    const int initResult = gnutls_tdb_init(&trustDatabase);
    if (initResult < 0) {
        log(QStringLiteral("Could not verify certificate: ") + text(gnutls_strerror(initResult)));
        return -1;
    }
    gnutls_tdb_set_verify_func(trustDatabase, verifyPinnedKey);
    gnutls_tdb_set_store_func(trustDatabase, storePinnedKey);
    // The record lives on this stack frame, and its address is passed as dbName; the verify and
    // store functions both cast it back.
    const PinRecord record{server};
    const char *dbName = reinterpret_cast<const char *>(&record);

    int decision = -1;
    const int verifyResult =
        gnutls_verify_stored_pubkey(dbName, trustDatabase, "", "", GNUTLS_CRT_X509, certificate, 0);
    if (verifyResult >= 0) {
        decision = 0;
    } else if (verifyResult == GNUTLS_E_NO_CERTIFICATE_FOUND) {
        log(QStringLiteral("peer is unknown"));
        log(QStringLiteral("saving peer's public key"));
        const int storeResult =
            gnutls_store_pubkey(dbName, trustDatabase, "", "", GNUTLS_CRT_X509, certificate, 0, 0);
        if (storeResult < 0)
            log(QStringLiteral("Could not store certificate: ") + text(gnutls_strerror(storeResult)));
        decision = 0;
    } else if (verifyResult == GNUTLS_E_CERTIFICATE_KEY_MISMATCH) {
        // A changed key leaves decision at -1, which refuses the certificate.
        log(QStringLiteral("peer's key has changed!"));
    } else {
        log(QStringLiteral("Could not verify certificate: ") + text(gnutls_strerror(verifyResult)));
    }
    // The trust database is released on every path after a successful init.
    gnutls_tdb_deinit(trustDatabase);
    return decision;
}

} // namespace

// libopenconnect form callback; returning CANCELLED aborts the login, NEWGROUP asks for the form
// again with the chosen group, and OK submits the fields.
int OpenConnectConnection::processAuthForm(void *privdata, oc_auth_form *form)
{
    auto *connection = static_cast<OpenConnectConnection *>(privdata);
    for (const char *line : {form->banner, form->message, form->error}) {
        if (line)
            log(text(line));
    }

    // With a single group that one is taken; with several, the profile's group must be among the
    // offered names, otherwise the login is cancelled.
    if (oc_form_opt_select *group = form->authgroup_opt) {
        QStringList names;
        for (int i = 0; i < group->nr_choices; ++i)
            names.append(text(group->choices[i]->name));
        if (group->nr_choices == 1) {
            openconnect_set_option_value(&group->form, group->choices[0]->name);
        } else {
            const QString wanted = connection->m_server->groupName();
            if (!names.contains(wanted))
                return OC_FORM_RESULT_CANCELLED;
            openconnect_set_option_value(&group->form, wanted.toUtf8().constData());
        }
        // Only the first group choice returns NEWGROUP so the library resubmits; while groupChosen
        // is 1, the same form goes on to its fields.
        if (connection->groupChosen == 0) {
            connection->groupChosen = 1;
            return OC_FORM_RESULT_NEWGROUP;
        }
    }

    bool thisFormEmpty = true;
    for (oc_form_opt *option = form->opts; option; option = option->next) {
        // Fields the library marks to ignore are neither filled nor counted.
        if (option->flags & OC_FORM_OPT_IGNORE)
            continue;
        const QString name = text(option->name);
        switch (option->type) {
        case OC_FORM_OPT_TEXT:
        case OC_FORM_OPT_PASSWORD: {
            const bool isText = option->type == OC_FORM_OPT_TEXT;
            log((isText ? QStringLiteral("Text form: ") : QStringLiteral("Password form: ")) + name);
            const QString &value = isText ? connection->m_username : connection->m_password;
            // A field is filled only when the stored value is non-empty and the field is named
            // username or password (case-insensitive); a text field called, say, token cancels the
            // login.
            if (value.isEmpty() || qstricmp(option->name, isText ? "username" : "password") != 0)
                return OC_FORM_RESULT_CANCELLED;
            // Asked again within one attempt: the gateway refused the stored
            // credentials, and answering again only uses up login attempts.
            bool &sent = isText ? connection->usernameSent : connection->passwordSent;
            if (sent) {
                log(QStringLiteral("Gateway asked again for ") + name +
                    QStringLiteral("; not answering twice"));
                return OC_FORM_RESULT_CANCELLED;
            }
            openconnect_set_option_value(option, value.toUtf8().constData());
            sent = true;
            thisFormEmpty = false;
            break;
        }
        case OC_FORM_OPT_SELECT:
            log(QStringLiteral("Select form: ") + name);
            break;
        default:
            log(QStringLiteral("unknown type ") + QString::number(option->type));
            break;
        }
    }

    // Two forms in a row with nothing filled cancel the login instead of looping; for example, a
    // form holding only a select field followed by another such form.
    if (connection->previousFormEmpty && thisFormEmpty)
        return OC_FORM_RESULT_CANCELLED;
    connection->previousFormEmpty = thisFormEmpty;
    return OC_FORM_RESULT_OK;
}

// Certificate callback: 0 accepts and -1 refuses. It refuses when the DER is empty or the peer
// hash is unavailable, and otherwise takes decideOnCertificate()'s answer.
int OpenConnectConnection::validatePeerCert(void *privdata, const char *)
{
    auto *connection = static_cast<OpenConnectConnection *>(privdata);
    unsigned char *der = nullptr;
    const int length = openconnect_get_peer_cert_DER(connection->vpninfo, &der);
    int decision = -1;
    if (length < 1) {
        log(QStringLiteral("Peer's certificate has invalid size!"));
    } else if (!openconnect_get_peer_cert_hash(connection->vpninfo)) {
        log(QStringLiteral("Error getting peer's certificate hash"));
    } else {
        gnutls_datum_t certificate{der, static_cast<unsigned int>(length)};
        decision = decideOnCertificate(connection->m_server, &certificate);
    }
    // The DER buffer is freed whenever the library returned one, including on the refusal paths.
    if (der)
        openconnect_free_cert_info(connection->vpninfo, der);
    return decision;
}

} // namespace Travine
