/*
 * Maps each web request to a response by exact path and method. A POST to the login API checks the
 * callsign and password against the store and answers in JSON. Two GET pages explain how accounts
 * are made on this server. Any other method on those paths gets 405 with an Allow value, and every
 * other path gets a 404 page.
 */
#include "WebRoutes.h"

#include "Console.h"
#include "ServerStore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Sets only the type and the body; the status is whatever HttpResponse starts with.
HttpResponse jsonResponse(const QJsonObject &object)
{
    HttpResponse response;
    response.contentType = "application/json; charset=utf-8";
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

HttpResponse htmlPage(int status, const QByteArray &title, const QByteArray &content)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    // The title is placed in both the title element and the h1 unescaped, and so is the content.
    response.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
                    "</title></head>\n<body><h1>" + title + "</h1>\n" + content + "\n</body></html>\n";
    return response;
}

HttpResponse login(const HttpRequest &request, ServerStore *store)
{
    const QMap<QString, QString> form = decodeForm(request.body);
    // The callsign is trimmed and upper-cased before the lookup, so " k1abc " checks the account
    // K1ABC.
    const QString callsign = form.value(QStringLiteral("callsign")).trimmed().toUpper();
    const QString hash = store->hashForLogin(callsign, form.value(QStringLiteral("password")));
    // An empty hash means either no such account or a wrong password. Both get the same error 1
    // answer, so the reply does not tell which.
    if (hash.isEmpty()) {
        Console::printLine(QStringLiteral("WEB LOGIN %1 failed").arg(callsign));
        return jsonResponse({{QStringLiteral("error"), 1},
                             {QStringLiteral("message"), QStringLiteral("Invalid callsign or password.")}});
    }
    Console::printLine(QStringLiteral("WEB LOGIN %1 ok").arg(callsign));
    return jsonResponse({{QStringLiteral("error"), 0}, {QStringLiteral("hash"), hash}});
}

HttpResponse methodNotAllowed(const QByteArray &allow)
{
    HttpResponse response = htmlPage(405, "Method not allowed", "<p>Use " + allow + ".</p>");
    // The same method list goes into the Allow header and into the page text.
    response.allow = allow;
    return response;
}

} // namespace

HttpResponse answerWebRequest(const HttpRequest &request, ServerStore *store)
{
    if (request.path == "/api/login.json")
        return request.method == "POST" ? login(request, store) : methodNotAllowed("POST");
    if (request.path == "/recover-account" || request.path == "/account") {
        if (request.method != "GET")
            return methodNotAllowed("GET");
        if (request.path == "/recover-account")
            return htmlPage(200, "Recover account",
                            "<p>This local server keeps no e-mail addresses. Start it again with "
                            "<code>--account CALL:PASSWORD</code> to set a new password.</p>");
        return htmlPage(200, "Account",
                        "<section id=\"register\"><h2>Create account</h2>\n<p>Accounts of this local server "
                        "come from its command line (<code>--account CALL:PASSWORD</code>) or its accounts "
                        "file (<code>--accounts-file</code>).</p></section>");
    }
    return htmlPage(404, "Not found", "<p>There is no page here.</p>");
}
