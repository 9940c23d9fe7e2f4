#pragma once

#include <QByteArray>
#include <QString>

namespace velorix::db {

/// The database file: a plaintext header of kHeaderSize bytes that starts with
/// the signature "ACS2", then the encrypted SQL pages.
constexpr int kHeaderSize = 4096;
constexpr char kSignature[] = "ACS2";

/// File control of the main database file that copies the first 16 bytes of
/// its first page, as read when the file was opened, into a 16-byte buffer:
/// the cipher's salt. SQLITE_NOTFOUND when no such read has happened.
constexpr int kFileControlSalt = 0x76584153;
constexpr int kSaltSize = 16;

/// The header written at the start of every new database file.
QByteArray acs2Header();

/// True when the first four bytes spell the signature; ASCII letter case is ignored.
bool hasAcs2Signature(const QByteArray &firstBytes);

/// Registers, once per process, the file layer that keeps the header out of
/// the SQL engine's view and the cipher layer above it. Returns the name of
/// the layer to open database files with.
const char *acs2VfsName();

} // namespace velorix::db
