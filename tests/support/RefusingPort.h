#pragma once
// A port on 127.0.0.1 where every connection is refused: bound but never
// listening, and held for the life of the object so no other server of a
// test running beside it can take it meanwhile (which a stopped server's
// freed port allows).
#include <string>

namespace tallygate::test {

class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by path.
    std::string Url(const std::string& path = "") const;

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace tallygate::test
