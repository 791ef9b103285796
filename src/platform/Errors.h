// Exception types shared by the platform layer and the object model.
#pragma once
#include <stdexcept>
#include <string>

namespace quire {

// Base of every error quire raises itself.
class EQuireError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Stream failures: reads past what a stream holds where the caller asked for exact counts,
// file open/create errors, writes to read-only streams.
class EStreamError : public EQuireError {
public:
  using EQuireError::EQuireError;
};
class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// zlib decompression failures.
class EZDecompressionError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// Malformed text values: a missing required attribute, a non-numeric number, a bad hex pair.
class EConvertError : public EQuireError {
public:
  using EQuireError::EQuireError;
};

// Malformed XML documents.
class EXMLError : public EQuireError {
public:
  using EQuireError::EQuireError;
};

// An index outside a list.
class EListError : public EQuireError {
public:
  using EQuireError::EQuireError;
};

// A movie or tag whose bytes cannot be taken as what they claim to be.
class EFormatError : public EQuireError {
public:
  using EQuireError::EQuireError;
};

} // namespace quire
