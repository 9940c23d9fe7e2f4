/* The SQL engine as one translation unit, plus what the database layer needs
 * from its inside: the cipher's own key derivation, so that a derived key can
 * be cached and later connections skip the costly derivation, and a cipher
 * that remembers the pages it has already authenticated. */
#include "sqlite3.c"

void velorix_sqlcipher_derive_key(const unsigned char *password, int passwordLength,
                                  const unsigned char *salt, int saltLength,
                                  int iterations, unsigned char *key, int keyLength)
{
  fastpbkdf2_hmac_sha512(password, (size_t) passwordLength, salt, (size_t) saltLength,
                         (uint32_t) iterations, key, (size_t) keyLength);
}

#include "page_cache_cipher.c"
