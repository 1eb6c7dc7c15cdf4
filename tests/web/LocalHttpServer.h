#pragma once

#include <QTcpServer>
#include <map>
#include <string>
#include <vector>

class QTcpSocket;

namespace tilebeat {

// A web server for tests, inside the test process on 127.0.0.1: it listens on a free port from its
// construction to its destruction and answers on the Qt event loop, so a test serves pages while it
// waits for the events of a web view. Unknown paths get a 404 page.
class LocalHttpServer {
public:
    LocalHttpServer();

    // "http://127.0.0.1:<port>" + `path`.
    std::string address(const std::string& path) const;
    // An address on 127.0.0.1 where nothing listens, so connecting to it is refused.
    static std::string refusedAddress();

    void servePage(const std::string& path, int status, const std::string& html);
    // Sends a page's head and the start of its body, then closes the connection.
    void serveCutShortPage(const std::string& path);
    // Requests for `path` stay unanswered until `releaseHeldRequests`: a load that does not finish.
    void holdPage(const std::string& path, const std::string& html);
    void releaseHeldRequests();

    // The paths asked for, in order.
    const std::vector<std::string>& requestedPaths() const { return m_requestedPaths; }

private:
    struct Page {
        std::string response;
        bool held { false };
    };

    void readRequest(QTcpSocket&);

    QTcpServer m_server;
    std::map<std::string, Page> m_pages;
    std::vector<std::pair<QTcpSocket*, std::string>> m_heldRequests;
    std::vector<std::string> m_requestedPaths;
};

} // namespace tilebeat
