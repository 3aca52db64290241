/* Preloaded into programs under test in sanitizer builds: keeps dlopen'ed
 * modules (the GL driver) loaded at exit, so that leak reports can name the
 * module an allocation came from and the suppressions can match it. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
