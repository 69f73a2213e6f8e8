/*
 * libvorimend_gdi: a process-wide table of 32-bit pictures behind 64-bit
 * handles, so that a picture made by one module (the picture library) can be
 * handed to another (its host) which reads it and deletes it when done.
 *
 * Pixels are 32-bit values with alpha in the most significant byte, then red,
 * green and blue; rows run top-down, `stride` bytes apart. Every call is
 * thread-safe. A handle that is not live (never made, already deleted, or
 * plain garbage) makes a call fail; it never crashes.
 */
#ifndef VORIMEND_GDI_H
#define VORIMEND_GDI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VM_GDI_API __attribute__((visibility("default")))

typedef uint64_t VM_BITMAP;

typedef struct VM_BITMAP_INFO {
    int32_t width;
    int32_t height;
    int32_t stride; /* bytes from one row to the next */
    void* pixels;   /* valid until the bitmap is deleted */
} VM_BITMAP_INFO;

/* A new bitmap with every pixel 0, or 0 when a size is below 1, the picture
 * would not fit in 2 GiB, or memory runs out. */
VM_GDI_API VM_BITMAP vm_bitmap_create(int32_t width, int32_t height);

/* Fills *info and returns 1; returns 0 (leaving *info alone) for a handle
 * that is not live or a null info. */
VM_GDI_API int vm_bitmap_info(VM_BITMAP bitmap, VM_BITMAP_INFO* info);

/* Frees the bitmap and returns 1; returns 0 for a handle that is not live, so
 * a second delete of the same handle fails. */
VM_GDI_API int vm_bitmap_delete(VM_BITMAP bitmap);

#ifdef __cplusplus
}
#endif

#endif
