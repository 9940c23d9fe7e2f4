#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* PBKDF2-HMAC-SHA512 exactly as the cipher's SQLCipher-4 scheme derives its page key. */
void velorix_sqlcipher_derive_key(const unsigned char *password, int passwordLength,
                                  const unsigned char *salt, int saltLength,
                                  int iterations, unsigned char *key, int keyLength);

#ifdef __cplusplus
}
#endif
