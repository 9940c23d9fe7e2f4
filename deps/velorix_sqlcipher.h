#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* PBKDF2-HMAC-SHA512 exactly as the cipher's SQLCipher-4 scheme derives its page key. */
void velorix_sqlcipher_derive_key(const unsigned char *password, int passwordLength,
                                  const unsigned char *salt, int saltLength,
                                  int iterations, unsigned char *key, int keyLength);

/* Registers, once, the cipher that transforms pages exactly as "sqlcipher" does
 * (and takes its parameters from there) but answers pages it has already
 * authenticated or produced under the same key without redoing the work.
 * Returns its name, or null when it cannot be registered. */
const char *velorix_cached_cipher_register(void);

/* Forgets, and wipes, every remembered page. */
void velorix_cached_cipher_clear(void);

/* Pages answered from memory and pages passed to the library since the last clear. */
void velorix_cached_cipher_stats(unsigned long long *hits, unsigned long long *misses);

#ifdef __cplusplus
}
#endif
