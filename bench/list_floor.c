/* The floor a listing of a vault folder is measured against: the least a
 * program must do to list it, written plainly in C on OpenSSL.
 *
 *   list_floor FOLDER USER_KEY RESULT_FILE
 *
 * Reads the folder's entries, keeps the thumbnail names (".tmb", no dot
 * names, no folders or links) in the listing's order (ASCII upper-cased,
 * ties byte-wise), and for each opens its record (".dat"; a missing one
 * drops the picture), reads its first 308 bytes, derives the key (SHA-512 of
 * the 8 salt bytes and the user key, the first 56 bytes keying Blowfish) and
 * decrypts the 288 whole blocks in CBC. Writes "RECORDS SECONDS CHECKSUM" to
 * RESULT_FILE, the time taken over all of that. */

#include <dirent.h>
#include <fcntl.h>
#include <openssl/blowfish.h>
#include <openssl/sha.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int ListingOrder(const void* left, const void* right) {
    const unsigned char* a = *(const unsigned char* const*)left;
    const unsigned char* b = *(const unsigned char* const*)right;
    for (size_t i = 0;; ++i) {
        unsigned char ca = a[i], cb = b[i];
        if (ca >= 'a' && ca <= 'z') ca -= 'a' - 'A';
        if (cb >= 'a' && cb <= 'z') cb -= 'a' - 'A';
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) break;
    }
    return strcmp((const char*)a, (const char*)b);
}

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: list_floor FOLDER USER_KEY RESULT_FILE\n");
        return 2;
    }
    const char* folder = argv[1];
    const char* userKey = argv[2];
    const size_t keyLength = strlen(userKey);
    const double start = Now();

    DIR* dir = opendir(folder);
    if (!dir) return 1;
    size_t count = 0, capacity = 1024;
    char** names = malloc(capacity * sizeof *names);
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        const size_t length = strlen(entry->d_name);
        if (entry->d_name[0] == '.' || length < 5 || strcmp(entry->d_name + length - 4, ".tmb") != 0)
            continue;
        if (entry->d_type == DT_DIR || entry->d_type == DT_LNK) continue;
        if (count == capacity) names = realloc(names, (capacity *= 2) * sizeof *names);
        names[count++] = strdup(entry->d_name);
    }
    closedir(dir);
    qsort(names, count, sizeof *names, ListingOrder);

    const size_t folderLength = strlen(folder);
    char* path = malloc(folderLength + 4096);
    unsigned char* salted = malloc(8 + keyLength);
    memcpy(salted + 8, userKey, keyLength);
    size_t records = 0;
    uint64_t checksum = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t length = strlen(names[i]);
        memcpy(path, folder, folderLength);
        path[folderLength] = '/';
        memcpy(path + folderLength + 1, names[i], length - 4);
        memcpy(path + folderLength + 1 + length - 4, ".dat", 5);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        unsigned char prefix[308];
        const ssize_t got = pread(fd, prefix, sizeof prefix, 0);
        close(fd);
        if (got < 16) continue;

        unsigned char digest[SHA512_DIGEST_LENGTH];
        memcpy(salted, prefix, 8);
        SHA512(salted, 8 + keyLength, digest);
        BF_KEY key;
        BF_set_key(&key, 56, digest);
        unsigned char iv[8], plain[288];
        memcpy(iv, prefix + 8, 8);
        const size_t blocks = (size_t)(got - 16) / 8 * 8;
        BF_cbc_encrypt(prefix + 16, plain, (long)blocks, &key, iv, BF_DECRYPT);
        /* Width and height, so that the work cannot be left out. */
        if (blocks >= 276) checksum += (uint64_t)plain[268] + plain[272];
        ++records;
    }
    const double seconds = Now() - start;

    FILE* result = fopen(argv[3], "w");
    if (!result) return 1;
    fprintf(result, "%zu %.6f %llu\n", records, seconds, (unsigned long long)checksum);
    fclose(result);
    for (size_t i = 0; i < count; ++i) free(names[i]);
    free(names);
    free(path);
    free(salted);
    return 0;
}
