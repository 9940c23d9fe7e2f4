/*
 * Puts a plaintext header of kHeaderSize bytes in front of the encrypted SQL pages by inserting a
 * file layer between the process's OS file layer and the cipher layer. shimOpen wraps every file;
 * for the main database file it checks or writes the header, then shifts every offset, size, size
 * hint and truncation by kHeaderSize, while journals and other files keep a shift of 0. The first
 * read of page 1 also keeps the cipher salt, which the salt file control hands out. registerLayers
 * builds this layer from the real one and stacks the cipher layer on top; acs2VfsName runs it once
 * and returns the top layer's name.
 */
#include "Acs2File.h"
#include "EngineError.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace velorix::db {

namespace {

constexpr char kVfsName[] = "velorix-acs2";
constexpr char kCipherVfsName[] = "multipleciphers-velorix-acs2";
constexpr char kFormatTag[] = "velorix user database; SQLCipher 4 pages follow at offset 4096";

// Set by registerLayers before any file is opened; every pass-through call goes to it.
sqlite3_vfs *realVfs = nullptr;

// The header shift applies to the main database file only; journals and
// temporary files pass through unchanged.
struct ShimFile
{
    // Must stay the first member: SQLite hands back this sqlite3_file pointer and shim() casts it
    // to the whole ShimFile.
    sqlite3_file base;
    // Lies in the same allocation, right after the ShimFile (see szOsFile in registerLayers).
    sqlite3_file *real;
    // kHeaderSize for the main database file, 0 for every other file.
    sqlite3_int64 shift;
    // The SQL engine reads the start of the first page when it opens the
    // file; the salt comes with it, which saves a read per connection.
    bool hasSalt;
    unsigned char salt[kSaltSize];
};

ShimFile *shim(sqlite3_file *f) { return reinterpret_cast<ShimFile *>(f); }
sqlite3_file *real(sqlite3_file *f) { return shim(f)->real; }

// After a failed open the real file has no methods, so there is nothing to close.
int shimClose(sqlite3_file *f)
{
    sqlite3_file *r = real(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int shimRead(sqlite3_file *f, void *buf, int amt, sqlite3_int64 off)
{
    ShimFile *p = shim(f);
    const int rc = p->real->pMethods->xRead(p->real, buf, amt, off + p->shift);
    // Only the shifted main file reads its first page at offset 0, and only a read of at least 16
    // bytes holds the whole salt.
    if (rc == SQLITE_OK && off == 0 && amt >= kSaltSize && p->shift > 0) {
        std::memcpy(p->salt, buf, kSaltSize);
        p->hasSalt = true;
    }
    return rc;
}
int shimWrite(sqlite3_file *f, const void *buf, int amt, sqlite3_int64 off)
{
    return real(f)->pMethods->xWrite(real(f), buf, amt, off + shim(f)->shift);
}
int shimTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size + shim(f)->shift);
}
int shimSync(sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int shimFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    const int rc = real(f)->pMethods->xFileSize(real(f), size);
    // A 12288-byte file reports 8192 bytes to the SQL engine; a file no larger than the header
    // reports 0 rather than a negative size.
    if (rc == SQLITE_OK)
        *size = *size > shim(f)->shift ? *size - shim(f)->shift : 0;
    return rc;
}
int shimLock(sqlite3_file *f, int lock) { return real(f)->pMethods->xLock(real(f), lock); }
int shimUnlock(sqlite3_file *f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); }
int shimCheckReservedLock(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int shimFileControl(sqlite3_file *f, int op, void *arg)
{
    if (op == kFileControlSalt) {
        if (!shim(f)->hasSalt)
            return SQLITE_NOTFOUND;
        std::memcpy(arg, shim(f)->salt, kSaltSize);
        return SQLITE_OK;
    }
    if (op == SQLITE_FCNTL_SIZE_HINT) {
        // The hint is in SQL terms; the real file needs the header's room as well.
        sqlite3_int64 hint = *static_cast<sqlite3_int64 *>(arg) + shim(f)->shift;
        return real(f)->pMethods->xFileControl(real(f), op, &hint);
    }
    if (op == SQLITE_FCNTL_MMAP_SIZE) {
        // Memory mapping would bypass the shifted reads.
        *static_cast<sqlite3_int64 *>(arg) = 0;
        return SQLITE_OK;
    }
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int shimSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int shimDeviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int shimShmMap(sqlite3_file *f, int pg, int sz, int extend, void volatile **pp)
{
    return real(f)->pMethods->xShmMap(real(f), pg, sz, extend, pp);
}
int shimShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
int shimShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}

// Version 1 leaves the shared-memory entries empty; shimOpen picks this table when the real file
// is below version 2, so shared memory is offered only where the real file has it.
const sqlite3_io_methods shimMethodsV1 = {
    1, shimClose, shimRead, shimWrite, shimTruncate, shimSync, shimFileSize, shimLock,
    shimUnlock, shimCheckReservedLock, shimFileControl, shimSectorSize,
    shimDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const sqlite3_io_methods shimMethodsV2 = {
    2, shimClose, shimRead, shimWrite, shimTruncate, shimSync, shimFileSize, shimLock,
    shimUnlock, shimCheckReservedLock, shimFileControl, shimSectorSize,
    shimDeviceCharacteristics, shimShmMap, shimShmLock, shimShmBarrier, shimShmUnmap,
    nullptr, nullptr};

// Checks the header of a main database file that was just opened, and writes
// it into a file that is being created. A file that is not ours is never written.
int adoptMainFile(sqlite3_file *r, int flags)
{
    sqlite3_int64 size = 0;
    int rc = r->pMethods->xFileSize(r, &size);
    if (rc != SQLITE_OK)
        return rc;
    // A newly created empty file gets the header and a full sync before the engine writes
    // anything, so page 1 starts at offset kHeaderSize.
    if (size == 0 && (flags & SQLITE_OPEN_CREATE)) {
        const QByteArray header = acs2Header();
        rc = r->pMethods->xWrite(r, header.constData(), int(header.size()), 0);
        return rc == SQLITE_OK ? r->pMethods->xSync(r, SQLITE_SYNC_FULL) : rc;
    }
    // An opened database must hold at least one page beyond the header;
    // otherwise any password would seem to open it.
    if (size <= kHeaderSize)
        return SQLITE_NOTADB;
    // Only the signature is compared; the rest of the header is not checked on open.
    char first[4];
    rc = r->pMethods->xRead(r, first, 4, 0);
    if (rc != SQLITE_OK)
        return rc;
    return hasAcs2Signature(QByteArray(first, 4)) ? SQLITE_OK : SQLITE_NOTADB;
}

int shimOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    ShimFile *p = shim(f);
    // Stays null until the open succeeds, so the engine does not close a file that failed to open;
    // the failure path below closes the real file itself.
    p->base.pMethods = nullptr;
    // p + 1 is the first byte past the ShimFile in the block that szOsFile reserves.
    p->real = reinterpret_cast<sqlite3_file *>(p + 1);
    p->shift = 0;
    p->hasSalt = false;
    int rc = realVfs->xOpen(realVfs, name, p->real, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    if (flags & SQLITE_OPEN_MAIN_DB) {
        rc = adoptMainFile(p->real, flags);
        if (rc != SQLITE_OK) {
            p->real->pMethods->xClose(p->real);
            return rc;
        }
        // Set only after adoptMainFile, which reads and writes raw file offsets.
        p->shift = kHeaderSize;
    }
    p->base.pMethods = p->real->pMethods->iVersion >= 2 ? &shimMethodsV2 : &shimMethodsV1;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs *, const char *name, int syncDir) { return realVfs->xDelete(realVfs, name, syncDir); }
int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out) { return realVfs->xAccess(realVfs, name, flags, out); }
int vfsFullPathname(sqlite3_vfs *, const char *name, int n, char *out) { return realVfs->xFullPathname(realVfs, name, n, out); }
int vfsRandomness(sqlite3_vfs *, int n, char *out) { return realVfs->xRandomness(realVfs, n, out); }
int vfsSleep(sqlite3_vfs *, int us) { return realVfs->xSleep(realVfs, us); }
int vfsCurrentTime(sqlite3_vfs *, double *out) { return realVfs->xCurrentTime(realVfs, out); }
int vfsGetLastError(sqlite3_vfs *, int n, char *out) { return realVfs->xGetLastError(realVfs, n, out); }
int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out) { return realVfs->xCurrentTimeInt64(realVfs, out); }

sqlite3_vfs shimVfs;

void registerLayers()
{
    if (sqlite3_initialize() != SQLITE_OK)
        throw EngineError(QStringLiteral("The SQL engine cannot be initialised."));
    // Falls back to the default layer where no "unix" layer exists.
    realVfs = sqlite3_vfs_find("unix");
    if (!realVfs)
        realVfs = sqlite3_vfs_find(nullptr);
    std::memset(&shimVfs, 0, sizeof shimVfs);
    shimVfs.iVersion = 2;
    // Each file allocation holds the ShimFile followed by the real layer's own file object.
    shimVfs.szOsFile = int(sizeof(ShimFile)) + realVfs->szOsFile;
    shimVfs.mxPathname = realVfs->mxPathname;
    shimVfs.zName = kVfsName;
    shimVfs.xOpen = shimOpen;
    shimVfs.xDelete = vfsDelete;
    shimVfs.xAccess = vfsAccess;
    shimVfs.xFullPathname = vfsFullPathname;
    shimVfs.xRandomness = vfsRandomness;
    shimVfs.xSleep = vfsSleep;
    shimVfs.xCurrentTime = vfsCurrentTime;
    shimVfs.xGetLastError = vfsGetLastError;
    shimVfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    // sqlite3mc_vfs_create puts the cipher layer above this one under the prefixed name, and the
    // lookup confirms that name exists; any failure throws EngineError.
    if (sqlite3_vfs_register(&shimVfs, 0) != SQLITE_OK
        || sqlite3mc_vfs_create(kVfsName, 0) != SQLITE_OK
        || !sqlite3_vfs_find(kCipherVfsName))
        throw EngineError(QStringLiteral("The database file layer cannot be registered."));
}

} // namespace

QByteArray acs2Header()
{
    QByteArray header(kHeaderSize, '\0');
    std::memcpy(header.data(), kSignature, 4);
    // The tag starts at offset 8 and is written without its terminating NUL; bytes 4 to 7 and
    // everything after the tag stay zero.
    std::memcpy(header.data() + 8, kFormatTag, sizeof kFormatTag - 1);
    return header;
}

bool hasAcs2Signature(const QByteArray &firstBytes)
{
    if (firstBytes.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        char c = firstBytes.at(i);
        // Lower-case letters are folded, so "acs2" and "Acs2" both match.
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != kSignature[i])
            return false;
    }
    return true;
}

const char *acs2VfsName()
{
    // std::call_once leaves the flag unset when registerLayers throws, so a later call tries the
    // registration again.
    static std::once_flag once;
    std::call_once(once, registerLayers);
    return kCipherVfsName;
}

} // namespace velorix::db
