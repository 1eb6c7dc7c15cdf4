#include "tests/web/LocalHttpServer.h"

#include <QTcpSocket>
#include <stdexcept>

namespace tilebeat {

namespace {

std::string response(int status, const std::string& html, std::size_t declaredLength)
{
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error")
        + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(declaredLength)
        + "\r\nConnection: close\r\n\r\n" + html;
}

void send(QTcpSocket& socket, const std::string& text)
{
    socket.write(text.data(), static_cast<qint64>(text.size()));
    socket.disconnectFromHost();
}

} // namespace

LocalHttpServer::LocalHttpServer()
{
    if (!m_server.listen(QHostAddress::LocalHost))
        throw std::runtime_error("cannot listen on 127.0.0.1: " + m_server.errorString().toStdString());
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (auto* socket = m_server.nextPendingConnection()) {
            // The socket belongs to the server, which deletes it when the server goes.
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { readRequest(*socket); });
        }
    });
}

std::string LocalHttpServer::address(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + path;
}

std::string LocalHttpServer::refusedAddress()
{
    // A port just given back by the system: nothing listens there, and it is not one that Chromium
    // blocks outright (those are all below 10000 or well known).
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        throw std::runtime_error("cannot find a free port on 127.0.0.1");
    auto port = probe.serverPort();
    probe.close();
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

void LocalHttpServer::servePage(const std::string& path, int status, const std::string& html)
{
    m_pages[path] = { response(status, html, html.size()) };
}

void LocalHttpServer::serveCutShortPage(const std::string& path)
{
    std::string start = "<html><body>" + std::string(4096, 'a');
    m_pages[path] = { response(200, start, start.size() * 10) };
}

void LocalHttpServer::holdPage(const std::string& path, const std::string& html)
{
    m_pages[path] = { response(200, html, html.size()), true };
}

void LocalHttpServer::releaseHeldRequests()
{
    for (auto& [socket, text] : m_heldRequests)
        send(*socket, text);
    m_heldRequests.clear();
}

void LocalHttpServer::readRequest(QTcpSocket& socket)
{
    // Only the request line matters: "GET /path HTTP/1.1". The rest of the head is not read.
    if (socket.property("answered").toBool() || !socket.canReadLine())
        return;
    socket.setProperty("answered", true);
    auto words = socket.readLine().split(' ');
    std::string path = words.size() >= 2 ? words[1].toStdString() : "/";
    m_requestedPaths.push_back(path);

    static const std::string notFound = "<html><body>Not found</body></html>";
    auto page = m_pages.find(path);
    if (page == m_pages.end())
        send(socket, response(404, notFound, notFound.size()));
    else if (page->second.held)
        m_heldRequests.emplace_back(&socket, page->second.response);
    else
        send(socket, page->second.response);
}

} // namespace tilebeat
