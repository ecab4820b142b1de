/*
 * Hands the whole process to the reader driver, which never returns.
 */
#include "quib_photo_reader/driver/photo_reader_main.h"

int main(int argc, char** argv) { quib::photo_reader_main(argc, argv); }
