\name{pcoa}
\alias{pcoa}
\alias{print.pcoa}
\alias{summary.pcoa}
\alias{print.summary.pcoa}
\alias{scores}
\alias{scores.pcoa}
\alias{as.wcmdscale}
\alias{as.wcmdscale.pcoa}
\alias{as.wcmdscale.default}
\title{Principal coordinate analysis with a correction for negative eigenvalues}
\description{
Principal coordinate analysis of a distance or similarity matrix: the
matrix \eqn{A = [-d^2/2]} is double-centred and its eigenvalues and
eigenvectors found.  When negative eigenvalues turn up, the distances can be
corrected by the method of Lingoes or of Cailliez and analysed again.  The
analysis is the compiled core of the \code{pcoa} programs: the same bits as
\code{pcoa-batch} on the same data, for every number of threads.
}
\usage{
pcoa(d, correction = c("none", "lingoes", "cailliez"), similarity = FALSE,
     axes = NULL, threads = NULL, solver = "auto")
\method{print}{pcoa}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{pcoa}(object, ...)
\method{scores}{pcoa}(x, choices = NA, display = "sites", ...)
\method{as.wcmdscale}{pcoa}(x, ...)
}
\arguments{
  \item{d}{n x n distances (n >= 2): a \code{dist}, a square numeric matrix
    or a data frame of numeric columns.  The labels come from the
    \code{dist}'s labels, the dimnames or the row names.  Finite, not
    negative, symmetric and zero on the diagonal within \code{1e-8} of the
    largest value.}
  \item{correction}{\code{"none"} keeps the axes of the positive
    eigenvalues; \code{"lingoes"} analyses \eqn{d' = \sqrt{d^2 + 2 c_1}}
    again, \code{"cailliez"} \eqn{d' = d + c_2}.}
  \item{similarity}{\code{TRUE} when \code{d} holds similarities in [0, 1]
    (1 on the diagonal); they become the distances \eqn{1 - s}.}
  \item{axes}{\code{NULL} for every axis with coordinates, or the number of
    leading axes to keep in \code{points}.}
  \item{threads}{how many threads the analysis divides its work among
    (default: one per core); the results are the same bits for every
    number.}
  \item{solver}{\code{"dense"} finds every eigenvalue (about 48 n^2
    bytes); \code{"iterative"} only the leading ones, by matrix-vector
    products (8 n^2 bytes, 16 n^2 for \code{"cailliez"}, whose constant it
    certifies), and needs \code{axes}, but for \code{"cailliez"}, where
    without \code{axes} the dense road finds every eigenvalue after a
    constant by those products; \code{"auto"} takes the iterative road from
    1,000 objects when \code{axes} is given (5,000 for
    \code{"cailliez"}), and the constant by products
    from 500 objects.  Where the
    iterative road cannot serve (too few objects, a constant that fails its
    certificate, an iteration that does not converge) the dense road runs
    instead, with a warning that says why.}
  \item{x, object}{a result of \code{pcoa()}.}
  \item{digits}{significant digits shown.}
  \item{choices}{the axes wanted, \code{NA} for all.}
  \item{display}{\code{"sites"}: the objects' scores, the only kind there is.}
  \item{...}{not used.}
}
\value{
A list of class \code{c("pcoa", "wcmdscale")}:
  \item{eigenvalues}{all n eigenvalues of the last pass, largest first
    (without a correction, negative ones included); on the iterative road
    the \code{axes} leading ones.}
  \item{points}{the coordinates: objects by \code{PC1} ... \code{PCk}, the
    labels as row names.}
  \item{constant}{\eqn{c_1} (Lingoes) or \eqn{c_2} (Cailliez) of the
    corrected pass, 0 when nothing was corrected.}
  \item{correction, corrected}{the correction asked for, and whether a
    second pass ran.}
  \item{first_pass}{when a correction ran: the uncorrected
    \code{eigenvalues}, \code{trace}, \code{eigenvalue_sum} and
    \code{negative_count}; else \code{NULL}.}
  \item{tolerance}{\eqn{2^{-26}} times the largest eigenvalue's magnitude:
    an eigenvalue within it of 0 counts as zero.}
  \item{positive_count, negative_count, zero_count}{the eigenvalues above
    the tolerance, below minus it, and the others (\code{NA} on the
    iterative road, and so are the sums of eigenvalues).}
  \item{proportion_explained}{each positive eigenvalue over the sum of the
    positive ones, 0 for the others.}
  \item{cumulative_proportion}{the positive eigenvalues' running sum over
    that sum: it reaches exactly 1, never more.}
  \item{broken_stick}{the broken-stick expectation of each positive axis
    over \code{broken_stick_axes} axes, 0 for the others.}
  \item{proportions_over}{\code{"positive"}: the shares are over the sum
    of the positive eigenvalues; \code{"trace"} (the iterative road): over
    the trace, the sum of every eigenvalue, which is that sum after a
    correction.}
  \item{broken_stick_axes}{the positive axes, or on the iterative road the
    n - 2 there can be after a correction, n - 1 without.}
  \item{smallest_before_correction, negative_before_correction}{the
    smallest eigenvalue of the first pass, and whether it lies below minus
    the tolerance.}
  \item{solver, fallback, products}{the road that ran (\code{"dense"} or
    \code{"iterative"}), why the iterative road gave way to the dense one
    (the warning's text, else \code{NULL}), and the iterative road's
    matrix-vector products, or those of the Arnoldi iteration for the dense
    road's Cailliez constant (else \code{NULL}).}
  \item{constant_by}{how \eqn{c_2} was found: \code{"arnoldi"} (the
    rightmost eigenvalue of the Special matrix by products, never forming
    it) or \code{"special matrix"} (all its eigenvalues); \code{NULL}
    without a Cailliez constant.}
  \item{axes}{the number of axes with coordinates: without a correction the
    positive eigenvalues, with one the non-zero ones.}
  \item{trace, eigenvalue_sum}{of the last pass.}
  \item{complex_warning, imaginary}{the largest eigenvalue of the Cailliez
    Special matrix was complex, and its imaginary part.}
  \item{labels}{the objects' labels, or \code{NULL}.}
  \item{eig, x, ac, add, GOF, weights, negaxes, call}{the fields of vegan's
    \code{wcmdscale} result for the same analysis, so that vegan's
    \code{scores}, \code{ordiplot}, \code{envfit}, \code{ordiellipse} and
    \code{eigenvals} take the result.  \code{as.wcmdscale()} gives these
    alone, in that class.}
Data that cannot be analysed stop with an R error naming the first
offending value by row and column (counted from 1) and label.  An
eigen-solver that runs out of iterations signals a condition of class
\code{pcoa_convergence_error}.  The work arrays (about 48 n^2 bytes) are
made once, outside R's memory, before the analysis; an interrupt (Ctrl-C)
ends the analysis at its next check.
}
\seealso{\code{\link{pcoa_distances}}, \code{\link{plot.pcoa}}}
\examples{
d <- as.dist(matrix(c(0, 1, 4, 1, 0, 1, 4, 1, 0), 3,
                    dimnames = list(c("a", "b", "c"), c("a", "b", "c"))))
r <- pcoa(d, correction = "lingoes")
r$first_pass$negative_count   # 1
r$constant                    # 2
r$points                      # a, b, c at -sqrt(5), 0, sqrt(5)
summary(r)
}
