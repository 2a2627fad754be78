#include "host/http/PlainHttpAnswer.h"

#include <sys/socket.h>

#include <cstring>
#include <string>

namespace qvhost {

bool PlainHttpAnswer::answered(socket_t sock)
{
    // A TLS record starts with its type (22 for the handshake); a request
    // line starts with its method's capital letters.
    unsigned char first = 0;
    if (::recv(sock, &first, 1, MSG_PEEK) != 1 || first < 'A' || first > 'Z')
        return false;
    const std::string answer = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: "
        + std::to_string(std::strlen(kText)) + "\r\nConnection: close\r\n\r\n" + kText;
    ::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL);
    // What the client sent is read, so that closing does not reset the
    // connection before the answer is read.
    char discard[8192];
    while (::recv(sock, discard, sizeof discard, MSG_DONTWAIT) > 0) { }
    return true;
}

} // namespace qvhost
