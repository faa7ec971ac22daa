#pragma once
// What the web login API answers: the login that turns a callsign and
// password into the account's hash, the two account pages, and 404 for the rest.

#include "HttpMessage.h"

class ServerStore;

HttpResponse answerWebRequest(const HttpRequest &request, ServerStore *store);
