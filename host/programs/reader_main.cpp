#include "host/programs/run.h"
#include "reader/reader.h"

int main(int argc, char** argv) {
    return host::run(argc, argv, "reader", reader::reader_main);
}
