// A program that carries nothing but a version resource, for the version reader's tests.
int main() { return 0; }
