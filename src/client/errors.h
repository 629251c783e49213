#pragma once

// The failures the client tells apart by exit status: the operator's own mistakes and an
// unreachable server end with 2; an answer that reports a failure ends with 1.

#include <stdexcept>

namespace quorvi::client {

// A command line that cannot be understood.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A dataset file that cannot be read or does not fit its declared columns.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// No answer: the server cannot be reached, or it closed or timed out before answering.
class ConnectionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A server whose TLS certificate does not verify against the trusted authorities.
class CertificateError : public ConnectionError {
  public:
    using ConnectionError::ConnectionError;
};

// An answer that is not what the server sends: not JSON, or a dataset list that cannot be
// decoded.
class AnswerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace quorvi::client
