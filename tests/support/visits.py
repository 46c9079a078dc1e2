"""The page's visits in one check of the page: each visit has a report
directory of its own, where the page's server files what the page reports,
and a fresh browser profile; a visit whose page reported an error fails."""
import os

from harness.waiting import report


class PageVisits:
    def __init__(self, server, work, failed):
        """SERVER is the check's PageServer, WORK its scratch directory;
        FAILED(text) is called for a visit whose page reported an error."""
        self.server, self.work, self.failed = server, work, failed
        self.count = 0

    def visit(self, name):
        """The report directory and the profile directory of a new visit NAME,
        the server's reports going there from now on."""
        self.count += 1
        reports = os.path.join(self.work, "pages", name)
        self.server.report_to(reports)
        return reports, os.path.join(self.work, f"profile-{self.count}")

    def after(self, name, reports):
        errors = report(reports, "error")
        if errors:
            self.failed(f"the page {name} reported: {errors[:400]}")
