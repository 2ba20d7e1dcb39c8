-- Floating-point arithmetic: the Mandelbrot set on a 900 x 600 grid with at
-- most 100 iterations per point; prints the sum of the iteration counts.
local WIDTH, HEIGHT, LIMIT = 900, 600, 100

local function mandelbrot()
    local total = 0
    for y = 0, HEIGHT - 1 do
        local cy = -1.0 + y * 2.0 / HEIGHT
        for x = 0, WIDTH - 1 do
            local cx = -2.0 + x * 3.0 / WIDTH
            local zr, zi, n = 0.0, 0.0, 0
            while n < LIMIT and zr * zr + zi * zi <= 4.0 do
                local t = zr * zr - zi * zi + cx
                zi = 2.0 * zr * zi + cy
                zr = t
                n = n + 1
            end
            total = total + n
        end
    end
    return total
end

print(mandelbrot())
