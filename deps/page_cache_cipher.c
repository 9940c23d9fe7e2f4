/* A cipher that transforms pages exactly as the library's SQLCipher cipher
 * does (it delegates every call to it) and remembers, per page, the latest
 * ciphertext it authenticated or produced together with the matching
 * plaintext.
 *
 * Every command opens the database afresh, and every open reads and
 * authenticates the same few pages with HMAC-SHA512 again; the rollback
 * journal re-encrypts each page's unchanged content before a change. When the
 * bytes are exactly those already seen under the same key, the answer is known:
 *  - decrypting a ciphertext identical to one that passed its HMAC check (or
 *    that we produced) gives the remembered plaintext;
 *  - encrypting a plaintext identical to the page's latest content gives the
 *    remembered ciphertext, a valid encryption of it. Only the latest content
 *    of a page is kept, so a reused ciphertext never shows more than that the
 *    page did not change.
 * Anything else, a single changed byte included, goes to the library. */

/* SQLCipherCipher's fields are read below as laid out in this release; the
 * configure step checks the same pin. */
#if SQLITE3MC_VERSION_MAJOR != 2 || SQLITE3MC_VERSION_MINOR != 3 || SQLITE3MC_VERSION_RELEASE != 5
#error "page_cache_cipher.c was written for SQLite3 Multiple Ciphers 2.3.5"
#endif

#define VELORIX_CACHE_SLOTS 256

/* Everything the page transform depends on besides page number and layout. */
typedef struct
{
  int legacy;
  int hmacUse;
  int hmacPgno;
  int hmacAlgorithm;
  int plaintextHeaderSize;
  int keyLength;
  uint8_t key[KEYLENGTH_SQLCIPHER];
  uint8_t salt[SALTLENGTH_SQLCIPHER];
  uint8_t hmacKey[KEYLENGTH_SQLCIPHER];
} VelorixPageKey;

typedef struct
{
  VelorixPageKey key;
  int page;
  int len;
  int reserved;
  int capacity;
  unsigned char* cipherText; /* len bytes, as stored in the file */
  unsigned char* plainText;  /* len bytes, as the library's decryption returns them */
} VelorixCacheSlot;

typedef struct
{
  void* inner; /* the library's SQLCipher cipher */
} VelorixCachedCipher;

/* Made when the cipher is registered, before any connection can use it.
 * Until then it is null, and entering a null mutex does nothing. */
static sqlite3_mutex* velorixCacheMutex;
static VelorixCacheSlot velorixCache[VELORIX_CACHE_SLOTS];
static unsigned long long velorixCacheHits;
static unsigned long long velorixCacheMisses;

static void
velorixPageKey(void* inner, VelorixPageKey* key)
{
  const SQLCipherCipher* c = (const SQLCipherCipher*) inner;
  memset(key, 0, sizeof(*key));
  key->legacy = c->m_legacy;
  key->hmacUse = c->m_hmacUse;
  key->hmacPgno = c->m_hmacPgno;
  key->hmacAlgorithm = c->m_hmacAlgorithm;
  key->plaintextHeaderSize = c->m_plaintextHeaderSize;
  key->keyLength = c->m_keyLength;
  memcpy(key->key, c->m_key, sizeof(key->key));
  memcpy(key->salt, c->m_salt, sizeof(key->salt));
  memcpy(key->hmacKey, c->m_hmacKey, sizeof(key->hmacKey));
}

/* Only pages in the authenticated layout are remembered: HMAC on and the
 * reserved area exactly the one the cipher writes its IV and HMAC into. */
static int
velorixCacheable(void* inner, const VelorixPageKey* key, int len, int reserved)
{
  return key->hmacUse == 1 && reserved > 0 && reserved < len
      && reserved == mcSQLCipherDescriptor.m_getReserved(inner);
}

static VelorixCacheSlot*
velorixSlot(const VelorixPageKey* key, int page, int len, int reserved)
{
  VelorixCacheSlot* slot = &velorixCache[(unsigned) page % VELORIX_CACHE_SLOTS];
  if (slot->capacity == 0 || slot->page != page || slot->len != len || slot->reserved != reserved
      || memcmp(&slot->key, key, sizeof(*key)) != 0)
    return NULL;
  return slot;
}

/* Answers from memory when the page's remembered `plain` (or cipher) text
 * equals data[from, from + count): data becomes the other side. */
static int
velorixRecall(const VelorixPageKey* key, int page, unsigned char* data, int len, int reserved,
              int matchPlain, int from, int count)
{
  int hit = 0;
  sqlite3_mutex_enter(velorixCacheMutex);
  VelorixCacheSlot* slot = velorixSlot(key, page, len, reserved);
  if (slot != NULL)
  {
    const unsigned char* known = matchPlain ? slot->plainText : slot->cipherText;
    if (memcmp(known + from, data + from, count) == 0)
    {
      memcpy(data, matchPlain ? slot->cipherText : slot->plainText, len);
      hit = 1;
    }
  }
  if (hit)
    ++velorixCacheHits;
  else
    ++velorixCacheMisses;
  sqlite3_mutex_leave(velorixCacheMutex);
  return hit;
}

/* A slot that cannot grow is left as it was. */
static void
velorixRemember(const VelorixPageKey* key, int page, int len, int reserved,
                const unsigned char* cipherText, const unsigned char* plainText)
{
  sqlite3_mutex_enter(velorixCacheMutex);
  VelorixCacheSlot* slot = &velorixCache[(unsigned) page % VELORIX_CACHE_SLOTS];
  if (slot->capacity < len)
  {
    unsigned char* grown = (unsigned char*) sqlite3_malloc(2 * len);
    if (grown == NULL)
    {
      sqlite3_mutex_leave(velorixCacheMutex);
      return;
    }
    if (slot->cipherText != NULL)
    {
      sqlite3mcSecureZeroMemory(slot->cipherText, 2 * (size_t) slot->capacity);
      sqlite3_free(slot->cipherText);
    }
    slot->cipherText = grown;
    slot->plainText = grown + len;
    slot->capacity = len;
  }
  slot->key = *key;
  slot->page = page;
  slot->len = len;
  slot->reserved = reserved;
  memcpy(slot->cipherText, cipherText, len);
  memcpy(slot->plainText, plainText, len);
  sqlite3_mutex_leave(velorixCacheMutex);
}

static void*
velorixAllocateCipher(sqlite3* db)
{
  VelorixCachedCipher* cipher = (VelorixCachedCipher*) sqlite3_malloc(sizeof(VelorixCachedCipher));
  if (cipher == NULL)
    return NULL;
  cipher->inner = mcSQLCipherDescriptor.m_allocateCipher(db);
  if (cipher->inner == NULL)
  {
    sqlite3_free(cipher);
    return NULL;
  }
  return cipher;
}

static void
velorixFreeCipher(void* cipher)
{
  mcSQLCipherDescriptor.m_freeCipher(((VelorixCachedCipher*) cipher)->inner);
  sqlite3_free(cipher);
}

static void
velorixCloneCipher(void* cipherTo, void* cipherFrom)
{
  mcSQLCipherDescriptor.m_cloneCipher(((VelorixCachedCipher*) cipherTo)->inner,
                                      ((VelorixCachedCipher*) cipherFrom)->inner);
}

static int
velorixGetLegacy(void* cipher)
{
  return mcSQLCipherDescriptor.m_getLegacy(((VelorixCachedCipher*) cipher)->inner);
}

static int
velorixGetPageSize(void* cipher)
{
  return mcSQLCipherDescriptor.m_getPageSize(((VelorixCachedCipher*) cipher)->inner);
}

static int
velorixGetReserved(void* cipher)
{
  return mcSQLCipherDescriptor.m_getReserved(((VelorixCachedCipher*) cipher)->inner);
}

static unsigned char*
velorixGetSalt(void* cipher)
{
  return mcSQLCipherDescriptor.m_getSalt(((VelorixCachedCipher*) cipher)->inner);
}

static void
velorixGenerateKey(void* cipher, char* userPassword, int passwordLength, int rekey, unsigned char* cipherSalt)
{
  mcSQLCipherDescriptor.m_generateKey(((VelorixCachedCipher*) cipher)->inner, userPassword, passwordLength,
                                      rekey, cipherSalt);
}

static int
velorixEncryptPage(void* cipher, int page, unsigned char* data, int len, int reserved)
{
  void* inner = ((VelorixCachedCipher*) cipher)->inner;
  VelorixPageKey key;
  velorixPageKey(inner, &key);
  if (!velorixCacheable(inner, &key, len, reserved))
    return mcSQLCipherDescriptor.m_encryptPage(inner, page, data, len, reserved);

  /* The first bytes of page 1 are replaced by the salt, whatever they hold. */
  const int skip = (page == 1 && key.plaintextHeaderSize == 0) ? SALTLENGTH_SQLCIPHER : 0;
  const int n = len - reserved;
  if (velorixRecall(&key, page, data, len, reserved, 1, skip, n - skip))
    return SQLITE_OK;

  unsigned char* plain = (unsigned char*) sqlite3_malloc(len);
  if (plain == NULL)
    return mcSQLCipherDescriptor.m_encryptPage(inner, page, data, len, reserved);
  memcpy(plain, data, n);
  int rc = mcSQLCipherDescriptor.m_encryptPage(inner, page, data, len, reserved);
  if (rc == SQLITE_OK)
  {
    /* What decrypting this ciphertext returns: the reserved area stays as
     * stored, and page 1 starts with the SQLite header again. */
    memcpy(plain + n, data + n, reserved);
    if (skip > 0)
      memcpy(plain, SQLITE_FILE_HEADER, SALTLENGTH_SQLCIPHER);
    velorixRemember(&key, page, len, reserved, data, plain);
  }
  sqlite3mcSecureZeroMemory(plain, (size_t) len);
  sqlite3_free(plain);
  return rc;
}

static int
velorixDecryptPage(void* cipher, int page, unsigned char* data, int len, int reserved, int hmacCheck)
{
  void* inner = ((VelorixCachedCipher*) cipher)->inner;
  VelorixPageKey key;
  velorixPageKey(inner, &key);
  if (!velorixCacheable(inner, &key, len, reserved))
    return mcSQLCipherDescriptor.m_decryptPage(inner, page, data, len, reserved, hmacCheck);

  if (velorixRecall(&key, page, data, len, reserved, 0, 0, len))
    return SQLITE_OK;

  /* Only a page whose HMAC was checked is remembered. */
  unsigned char* stored = hmacCheck ? (unsigned char*) sqlite3_malloc(len) : NULL;
  if (stored != NULL)
    memcpy(stored, data, len);
  int rc = mcSQLCipherDescriptor.m_decryptPage(inner, page, data, len, reserved, hmacCheck);
  if (stored != NULL)
  {
    if (rc == SQLITE_OK)
      velorixRemember(&key, page, len, reserved, stored, data);
    sqlite3_free(stored);
  }
  return rc;
}

static const CipherDescriptor velorixCachedCipherDescriptor =
{
  "sqlcipher_cached",
  velorixAllocateCipher,
  velorixFreeCipher,
  velorixCloneCipher,
  velorixGetLegacy,
  velorixGetPageSize,
  velorixGetReserved,
  velorixGetSalt,
  velorixGenerateKey,
  velorixEncryptPage,
  velorixDecryptPage
};

/* Its parameters are those of "sqlcipher", which the delegate reads. */
static const CipherParams velorixCachedCipherParams[] =
{
  { "", 0, 0, 0, 0 }
};

const char*
velorix_cached_cipher_register(void)
{
  if (velorixCacheMutex == NULL)
  {
    velorixCacheMutex = sqlite3_mutex_alloc(SQLITE_MUTEX_FAST);
    if (velorixCacheMutex == NULL)
      return NULL;
  }
  if (sqlite3mc_cipher_index(velorixCachedCipherDescriptor.m_name) <= 0
      && sqlite3mc_register_cipher(&velorixCachedCipherDescriptor, velorixCachedCipherParams, 0) != SQLITE_OK)
    return NULL;
  return velorixCachedCipherDescriptor.m_name;
}

void
velorix_cached_cipher_clear(void)
{
  int i;
  sqlite3_mutex_enter(velorixCacheMutex);
  for (i = 0; i < VELORIX_CACHE_SLOTS; ++i)
  {
    VelorixCacheSlot* slot = &velorixCache[i];
    if (slot->cipherText != NULL)
    {
      sqlite3mcSecureZeroMemory(slot->cipherText, 2 * (size_t) slot->capacity);
      sqlite3_free(slot->cipherText);
    }
    sqlite3mcSecureZeroMemory(slot, sizeof(*slot));
  }
  velorixCacheHits = 0;
  velorixCacheMisses = 0;
  sqlite3_mutex_leave(velorixCacheMutex);
}

void
velorix_cached_cipher_stats(unsigned long long* hits, unsigned long long* misses)
{
  sqlite3_mutex_enter(velorixCacheMutex);
  *hits = velorixCacheHits;
  *misses = velorixCacheMisses;
  sqlite3_mutex_leave(velorixCacheMutex);
}
