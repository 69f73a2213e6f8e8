#include "browsing_host.h"
int main() {
    return 0;
}
