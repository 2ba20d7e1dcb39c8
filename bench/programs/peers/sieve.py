count = 0
for run in range(100):
    flags = [True] * 200001
    count = 0
    for i in range(2, 200001):
        if flags[i]:
            count += 1
            for j in range(i + i, 200001, i):
                flags[j] = False
print(count)
