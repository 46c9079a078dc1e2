"""Support for the checks that drive programs: a private sound server, the
page's clock rule."""
